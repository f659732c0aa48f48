// The channel messages of a MIDI file at sample positions, all channels of all
// tracks merged in play order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct MidiFile;

struct TimedMidi {
    std::int64_t frame;  // sample position from the start of the song
    unsigned char status, data1, data2;
};

// Messages on one tick keep the order of their tracks. Throws RenderError
// when the last message comes later than maxSeconds, before anything is
// rendered.
std::vector<TimedMidi> scheduleSong(const MidiFile& file, double sampleRate, double maxSeconds);

}  // namespace render
