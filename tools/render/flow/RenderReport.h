// What a finished single render tells: one line for the user, a warning when
// an integer file clipped, and the same figures as JSON for scripts.
#pragma once

#include <cstdint>
#include <string>

#include "audio/AudioFile.h"
#include "audio/GainStage.h"

namespace render {

struct RenderFigures {
    std::int64_t frames;
    int sampleRate;
    SampleFormat format;
    Levels levels;        // of the samples as written, before any integer conversion
    bool faded;           // at the tail limit
    double gainDecibels;  // every sample was multiplied by this gain
    bool normalised;      // the gain came from --normalize
};

// "bassline.wav: 0:12.5, 48000 Hz, 24-bit, peak -3.2 dBFS, 0 clipped", with
// the gain and the fade when there were any.
std::string outputLine(const std::string& name, const RenderFigures& figures);
// Empty unless samples beyond full scale were clipped into an integer file.
std::string clipWarning(const std::string& name, const RenderFigures& figures);
// {"frames":N,"sample_rate":R,"peak":P,"clipped":C,"faded":F,"gain_db":G}:
// the peak linear; clipped counts the samples beyond full scale, also in a
// float file, which keeps them.
std::string summaryJson(const RenderFigures& figures);

}  // namespace render
