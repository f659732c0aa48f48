// Seconds from the start of a song at any tick, through its tempo changes
// (or the fixed tick length of an SMPTE file).
#pragma once

#include <cstdint>
#include <vector>

namespace render {

struct MidiFile;

class TempoMap {
public:
    explicit TempoMap(const MidiFile& file);

    double seconds(std::int64_t tick) const;

private:
    struct Segment {
        std::int64_t tick;  // where its tempo starts
        double secondsPerTick;
        double seconds;  // at its start
    };

    double secondsPerTick(std::uint32_t microsPerQuarter) const;

    int ticksPerQuarter;
    std::vector<Segment> segments;  // by tick; the first starts at 0
};

}  // namespace render
