// Where the song stands at the start of a block, as the tempo map and time
// signatures give it; each plug-in format hears it in its own terms.
#pragma once

#include <cstdint>

namespace hosting {

struct SongPosition {
    std::int64_t frame;  // from the start of the song
    double sampleRate;
    double quarters;             // quarter notes from the start
    double beatsPerMinute;       // quarter notes a minute
    double barStartQuarters;     // where the bar holding this frame began
    std::int64_t bar;            // that bar's number, from 0
    int numerator, denominator;  // the time signature
    bool playing;                // false before the song starts
    bool justStarted;            // the first block that plays
};

}  // namespace hosting
