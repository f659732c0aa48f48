// The messages of a MIDI file at sample positions, the chosen channels of the
// chosen tracks merged in play order: channel messages, and system-exclusive
// messages whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosting/ByteStrings.h"
#include "midi/MidiSelection.h"

namespace render {

struct MidiFile;

struct TimedMidi {
    std::int64_t frame;                  // sample position from the start of the song
    unsigned char status, data1, data2;  // status 0xF0: a system-exclusive message instead
    std::uint32_t sysex;                 // that message's bytes in MidiSong::sysex
};

struct MidiSong {
    std::vector<TimedMidi> messages;
    hosting::ByteStrings sysex;

    // The whole system-exclusive message, F0 to F7; empty for a channel message.
    std::vector<unsigned char> sysexOf(const TimedMidi& message) const;
};

// Messages on one tick keep the order of their tracks. Throws RenderError
// when the last message comes later than maxSeconds, before anything is
// rendered, or when the selection names a track the file lacks.
// defaultBeatsPerMinute holds until the file's first tempo change. Tempo
// changes count from every track, chosen or not.
MidiSong scheduleSong(const MidiFile& file, double sampleRate, double maxSeconds, double defaultBeatsPerMinute = 120.0,
                      const MidiSelection& selection = {});

}  // namespace render
