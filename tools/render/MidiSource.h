// The messages of a MIDI file at sample positions, all channels of all tracks
// merged in play order: channel messages, and system-exclusive messages whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct MidiFile;

struct TimedMidi {
    std::int64_t frame;  // sample position from the start of the song
    unsigned char status, data1, data2;
    std::vector<unsigned char> sysex{};  // a whole system-exclusive message, F0 to F7, instead
};

// Messages on one tick keep the order of their tracks. Throws RenderError
// when the last message comes later than maxSeconds, before anything is
// rendered. defaultBeatsPerMinute holds until the file's first tempo change.
std::vector<TimedMidi> scheduleSong(const MidiFile& file, double sampleRate, double maxSeconds,
                                    double defaultBeatsPerMinute = 120.0);

}  // namespace render
