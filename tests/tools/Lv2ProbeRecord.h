// Reads back what the LV2 probe (Lv2Fixtures.cpp) wrote into a rendered
// file: one record per run, at the start of the run's block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ProbeRecord.h"
#include "ToolHarness.h"
#include "hosting/vst2/PluginLibrary.h"

namespace lv2probe {

struct Run {
    std::int64_t start;  // frame of the file where the run's block begins
    int frames, earlierRuns;
    float level, cutoff, tone;
    bool connected, silent;
    int positions, positionFrame;  // received in this run, and the frame of the last
    // The last position received, in this run or before.
    float speed, beatsPerMinute;
    int beatUnit;
    float beatsPerBar, barBeat;
    std::int64_t bar;
    double beat;
    std::int64_t frame;
    double sampleRate;
    int minBlock, maxBlock, nominalBlock, room;
    int eventCount;
    std::vector<std::vector<int>> events;  // frame in the run, then the bytes; as many as the block holds
};

// A run shorter than this holds only part of its record.
constexpr std::size_t kRecordWords = 31;

using probe::wordBits;
using probe::wordsToDouble;

// Every run with a whole record, in order.
inline std::vector<Run> readRuns(const std::string& wav) {
    const testhost::Rendered rendered = toolharness::readWav(wav);
    std::vector<Run> runs;
    for (std::size_t at = 0; at + kRecordWords <= rendered.left.size();) {
        const float* l = &rendered.left[at];
        const float* r = &rendered.right[at];
        // The last, short run, or not the probe's file.
        if (l[0] < kRecordWords || at + static_cast<std::size_t>(l[0]) > rendered.left.size()) break;
        Run run{static_cast<std::int64_t>(at),
                static_cast<int>(l[0]),
                static_cast<int>(l[1]),
                l[2],
                l[3],
                l[4],
                l[5] == 1.0f,
                l[6] == 1.0f,
                static_cast<int>(l[7]),
                static_cast<int>(l[8]),
                l[9],
                l[10],
                static_cast<int>(l[11]),
                l[12],
                l[13],
                static_cast<std::int64_t>(wordBits(l + 14)),
                wordsToDouble(l + 18),
                static_cast<std::int64_t>(wordBits(l + 22)),
                l[26],
                static_cast<int>(l[27]),
                static_cast<int>(l[28]),
                static_cast<int>(l[29]),
                static_cast<int>(l[30]),
                static_cast<int>(r[0]),
                {}};
        for (int event = 0, word = 1; event < run.eventCount && word + 1 < run.frames; ++event) {
            const int size = static_cast<int>(r[word + 1]);
            if (word + 2 + size > run.frames) break;
            std::vector<int> heard{static_cast<int>(r[word])};
            for (int b = 0; b < size; ++b) heard.push_back(static_cast<int>(r[word + 2 + b]));
            run.events.push_back(heard);
            word += 2 + size;
        }
        runs.push_back(run);
        at += static_cast<std::size_t>(run.frames);
    }
    return runs;
}

inline std::string bundle(const std::string& name) { return vst2::besideExecutable("test-lv2/" + name + ".lv2"); }
// The environment that puts the test bundles, and only them, on the LV2 path.
inline std::string onLv2Path() { return "LV2_PATH='" + vst2::besideExecutable("test-lv2") + "'"; }

}  // namespace lv2probe
