// What every voice of one engine reads: the parameter values as the audio
// thread last applied them, and the sample rate. Owned by the engine.
#pragma once

#include <limits>

#include "params/ParamIndex.h"

namespace quorvel {

struct VoiceSettings {
    float values[param::kMaxCount] = {};
    // Unset until the first rate; engines apply a default at construction.
    double sampleRate = std::numeric_limits<double>::quiet_NaN();

    float operator[](int index) const { return values[index]; }
};

}  // namespace quorvel
