// What both products' voices hold: oscillators, filter and smoothing state,
// the two envelopes and the coefficients derived from the parameters. The
// signal path that runs on it is VoiceLanes, for several voices at once.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/Envelope.h"
#include "engine/VoiceRandom.h"
#include "engine/VoiceSettings.h"

namespace quorvel {

class VoiceBase {
public:
    static constexpr int kOscillators = 5;
    // From a phase to its share of the oscillators' sum.
    static constexpr double kPhaseScale = 1.0 / 4294967295.0;

    VoiceBase(const VoiceSettings& settings, VoiceRandom& random) : settings(settings), random(random) {}

    // Recomputes the envelope rates that depend on index.
    void parameterChanged(int index);
    // Recomputes envelope rates and the smoothing coefficient, after a new sample rate.
    void everythingChanged();
    // Phase increment per sub-sample for a frequency in hertz, at the current rate.
    std::uint32_t phaseIncrement(double frequency) const;

    bool isActive() const { return active; }
    bool isReleased() const { return released; }
    const Envelope& amp() const { return ampEnvelope; }
    const Envelope& filter() const { return filterEnvelope; }
    float getSmoothingCoefficient() const { return smoothingCoefficient; }
    std::uint32_t getIncrement(int oscillator) const { return increments[oscillator]; }
    std::uint32_t getPhase(int oscillator) const { return phases[oscillator]; }
    float getVelocityGain() const { return velocityGain; }

protected:
    // Low 32 bits of a value truncated toward zero, defined for any double.
    static std::uint32_t lowBits32(double value) {
        if (!std::isfinite(value)) return 0;
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(std::fmod(value, 4294967296.0))));
    }

    template <int W, typename Isa, bool Packed>
    friend class VoiceLanes;  // renders W voices side by side

    Envelope ampEnvelope;
    Envelope filterEnvelope;
    bool active = false;
    bool released = false;
    const VoiceSettings& settings;
    float velocityGain = 0.0f;
    VoiceRandom& random;
    float smoothingCoefficient = 0.0f;
    float smoothing[4] = {};
    float svfLow = 0.0f;
    float svfBand = 0.0f;
    std::uint32_t increments[kOscillators] = {};
    std::uint32_t phases[kOscillators] = {};

private:
    void updateAmpEnvelope();
    void updateFilterEnvelope();
};

}  // namespace quorvel
