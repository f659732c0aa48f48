#include "midi/TempoMap.h"

#include <algorithm>

#include "midi/MidiFile.h"

namespace render {

// Renders made before this reader existed must keep every bit, so the
// arithmetic follows the reader they were made with: each tempo change and
// each time signature starts a segment, timed through the segment before it
// (a split changes the rounding), and the last of several changes on one
// tick holds.
TempoMap::TempoMap(const MidiFile& file, double defaultMicrosPerQuarter) : ticksPerQuarter(file.ticksPerQuarter) {
    if (ticksPerQuarter == 0) {  // SMPTE: every tick lasts as long, whatever the tempo
        segments.push_back({0, 1.0 / (file.framesPerSecond * file.ticksPerFrame), 0.0});
        return;
    }
    struct Mark {
        std::int64_t tick;
        std::uint32_t microsPerQuarter;  // 0 where a time signature keeps the tempo
    };
    std::vector<Mark> marks;
    for (const TempoChange& change : file.tempoChanges) marks.push_back({change.tick, change.microsPerQuarter});
    for (const TimeSignature& signature : file.timeSignatures) marks.push_back({signature.tick, 0});
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.tick < b.tick; });

    segments.push_back({0, secondsPerTick(defaultMicrosPerQuarter), 0.0});
    for (const Mark& mark : marks) {
        if (segments.back().tick != mark.tick)
            segments.push_back({mark.tick, segments.back().secondsPerTick, seconds(mark.tick)});
        if (mark.microsPerQuarter != 0) segments.back().secondsPerTick = secondsPerTick(mark.microsPerQuarter);
    }
}

double TempoMap::secondsPerTick(double microsPerQuarter) const {
    return microsPerQuarter / (static_cast<double>(ticksPerQuarter) * 1000000.0);
}

double TempoMap::seconds(std::int64_t tick) const {
    // The segment before the tick, so a tick where the tempo changes is timed
    // by the tempo that leads up to it.
    auto segment = std::lower_bound(segments.begin(), segments.end(), tick,
                                    [](const Segment& s, std::int64_t t) { return s.tick < t; });
    if (segment != segments.begin()) --segment;
    return segment->seconds + static_cast<double>(tick - segment->tick) * segment->secondsPerTick;
}

}  // namespace render
