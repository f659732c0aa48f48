// A song given as notes instead of a MIDI file: each a start, a key, a
// velocity and a length, played on the first channel.
#pragma once

#include <vector>

#include "midi/MidiFile.h"
#include "midi/MidiSource.h"

namespace render {

struct Note {
    double startSeconds;
    int key;       // 0 to 127
    int velocity;  // 1 to 127
    double lengthSeconds;
};

// Note-ons and note-offs at the nearest frame, in time order; at one frame
// the notes ending come before those starting, so a repeated key sounds
// again. Throws RenderError naming the note (from 1) that cannot be played,
// or when the last note ends later than maxSeconds.
MidiSong songOfNotes(const std::vector<Note>& notes, double sampleRate, double maxSeconds);

// What stands for the song's file when it is notes: no tracks, so the tempo
// the plug-in hears is the one the render is given.
MidiFile fileOfNotes();

}  // namespace render
