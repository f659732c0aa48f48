// Multiplies every sample by a gain and measures what it passes on, as the
// file receives it: its peak and the samples beyond full scale, which an
// integer file clips.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/FrameSink.h"

namespace render {

struct Levels {
    float peak = 0.0f;               // largest magnitude, full scale 1
    std::int64_t overFullScale = 0;  // samples whose magnitude exceeds 1
};

class GainStage : public FrameSink {
public:
    // A gain of exactly 1 passes the samples on untouched, bit for bit.
    GainStage(FrameSink& out, float gain);
    void write(const float* left, const float* right, int frames) override;
    const Levels& levels() const { return measured; }

private:
    FrameSink& out;
    float gain;
    Levels measured;
    std::vector<float> left, right;
};

// The factor of a gain in decibels, as the samples are multiplied by it.
float gainFactor(double decibels);
// 20 log10 of a linear level; minus infinity for 0.
double decibelsOf(double level);

// The gain that brings a render whose peak is given to the level asked for,
// never past it (so 0 dBFS never clips). A render that is silent (no louder
// than silenceLimit) is left as it is: gain 1. Throws RenderError for a peak
// that is not finite.
float normalisingGain(float peak, double targetDecibels, float silenceLimit);

}  // namespace render
