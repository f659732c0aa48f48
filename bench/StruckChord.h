// Notes that come and go, as in music: a chord of up to eight notes (MIDI
// notes 48 + 0, 4, 7, 12, 16, 19, 24, 28) struck every half second, each
// note released 0.4 s after it starts.
#pragma once

#include <algorithm>
#include <vector>

#include "hosting/vst2/HostedPlugin.h"

namespace bench {

inline constexpr unsigned char kStruckChord[] = {48, 52, 55, 60, 64, 67, 72, 76};

// The releases and strikes of the first notes of the chord that fall in the
// block of frames starting at first, at their frames inside it.
inline std::vector<vst2::MidiMessage> struckChordIn(long first, int frames, int notes, double sampleRate) {
    const long every = static_cast<long>(0.5 * sampleRate), held = static_cast<long>(0.4 * sampleRate);
    std::vector<vst2::MidiMessage> events;
    for (long strike = std::max(0L, first - held) / every * every; strike < first + frames; strike += every) {
        const long release = strike + held;
        if (release >= first && release < first + frames)
            for (int n = 0; n < notes; ++n)
                events.push_back(vst2::MidiMessage{static_cast<int>(release - first), 0x80, kStruckChord[n], 0});
        if (strike >= first)
            for (int n = 0; n < notes; ++n)
                events.push_back(vst2::MidiMessage{static_cast<int>(strike - first), 0x90, kStruckChord[n], 100});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const vst2::MidiMessage& a, const vst2::MidiMessage& b) { return a.frame < b.frame; });
    return events;
}

}  // namespace bench
