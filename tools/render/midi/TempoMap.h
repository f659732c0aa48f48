// Seconds from the start of a song at any tick, through its tempo changes
// (or the fixed tick length of an SMPTE file).
#pragma once

#include <cstdint>
#include <vector>

namespace render {

struct MidiFile;

class TempoMap {
public:
    // Until the file's first tempo change, quarter notes last defaultMicrosPerQuarter.
    explicit TempoMap(const MidiFile& file, double defaultMicrosPerQuarter = 500000.0);

    double seconds(std::int64_t tick) const;

private:
    struct Segment {
        std::int64_t tick;  // where its tempo starts
        double secondsPerTick;
        double seconds;  // at its start
    };

    double secondsPerTick(double microsPerQuarter) const;

    int ticksPerQuarter;
    std::vector<Segment> segments;  // by tick; the first starts at 0
};

}  // namespace render
