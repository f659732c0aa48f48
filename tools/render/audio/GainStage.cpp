/*
 * Scales samples by a fixed factor and measures what leaves the stage: the peak, and the count of
 * samples beyond full scale. The result is then handed to the next sink. Helpers convert between
 * decibels and linear factors and work out the largest gain that keeps a known peak at or below a
 * target level.
 */
#include "audio/GainStage.h"

#include <cmath>
#include <limits>

#include "process/RenderError.h"

namespace render {

GainStage::GainStage(FrameSink& out, float gain) : out(out), gain(gain) {}

void GainStage::write(const float* inLeft, const float* inRight, int frames) {
    // Scaled samples go to the stage's own buffers, so the caller's arrays are never changed. At
    // gain 1 the input itself is measured and passed on.
    if (gain != 1.0f) {
        left.resize(static_cast<std::size_t>(frames));
        right.resize(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = inLeft[i] * gain;
            right[static_cast<std::size_t>(i)] = inRight[i] * gain;
        }
        inLeft = left.data();
        inRight = right.data();
    }
    for (const float* channel : {inLeft, inRight})
        for (int i = 0; i < frames; ++i) {
            const float magnitude = std::fabs(channel[i]);
            if (magnitude > measured.peak) measured.peak = magnitude;
            // A NaN sample fails both comparisons, so it is neither the peak nor counted.
            if (magnitude > 1.0f) ++measured.overFullScale;
        }
    out.write(inLeft, inRight, frames);
}

// For example, -6 dB gives about 0.501 and 0 dB gives exactly 1.
float gainFactor(double decibels) { return static_cast<float>(std::pow(10.0, decibels / 20.0)); }

double decibelsOf(double level) {
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

float normalisingGain(float peak, double targetDecibels, float silenceLimit) {
    if (!std::isfinite(peak)) throw RenderError("the render holds infinite samples; it cannot be normalised");
    // Written negated so that anything not above the limit, 0 included, keeps gain 1.
    if (!(peak > silenceLimit)) return 1.0f;
    const float target = gainFactor(targetDecibels);
    float gain = static_cast<float>(static_cast<double>(target) / peak);
    // Rounding may land the loudest sample a step above the target.
    while (peak * gain > target) gain = std::nextafter(gain, 0.0f);
    return gain;
}

}  // namespace render
