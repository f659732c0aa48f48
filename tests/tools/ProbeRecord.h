// Reads back what TransportProbe wrote into a rendered file: one record per
// processReplacing call.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ToolHarness.h"

namespace probe {

struct Call {
    std::int64_t start;  // frame of the file where the call's block begins
    int frames;
    double samplePos, ppqPos, tempo, barStartPos;
    int numerator, denominator, flags, idleCalls;
    float level;
    int earlierCalls;         // processReplacing calls before this one, written or not
    std::vector<int> events;  // as the probe lists them: type, delta, then its bytes
};

// 64 bits written as four 16-bit words, low word first.
inline std::uint64_t wordBits(const float* words) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint64_t>(words[i]) << (16 * i);
    return bits;
}

inline double wordsToDouble(const float* words) {
    const std::uint64_t bits = wordBits(words);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline std::vector<Call> readCalls(const std::string& wav) {
    const testhost::Rendered rendered = toolharness::readWav(wav);
    std::vector<Call> calls;
    for (std::size_t at = 0; at + 23 <= rendered.left.size();) {
        const float* left = &rendered.left[at];
        const float* right = &rendered.right[at];
        Call call{static_cast<std::int64_t>(at),
                  static_cast<int>(left[0]),
                  wordsToDouble(left + 1),
                  wordsToDouble(left + 5),
                  wordsToDouble(left + 9),
                  wordsToDouble(left + 13),
                  static_cast<int>(left[17]),
                  static_cast<int>(left[18]),
                  static_cast<int>(left[19]),
                  static_cast<int>(left[20]),
                  left[21],
                  static_cast<int>(left[22]),
                  {}};
        if (call.frames <= 0) break;  // not a record: the file is not the probe's
        std::size_t words = 0;
        for (int event = 0; event < static_cast<int>(right[0]); ++event) {
            const int type = static_cast<int>(right[1 + words]);
            const std::size_t size = type == 6 ? 3 + static_cast<std::size_t>(right[3 + words]) : 5;
            for (std::size_t i = 0; i < size; ++i) call.events.push_back(static_cast<int>(right[1 + words + i]));
            words += size;
        }
        calls.push_back(call);
        at += static_cast<std::size_t>(call.frames);
    }
    return calls;
}

}  // namespace probe
