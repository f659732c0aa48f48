/*
 * Note handling of one poly voice: noteOn clears the filter and smoothing state and records the
 * start offset the renderer waits for. It then draws detuned increments and start phases for
 * oscillators 1 to 4 and triggers both envelopes. release and steal mark the voice released.
 */
#include "engine/PolyVoice.h"

#include <algorithm>
#include <iterator>

namespace quorvel {

namespace {

// Detune spread of oscillators 1 to 4 at "Detune" 1.
constexpr float kDetuneSpread[4] = {0.018f, -0.018f, 0.035f, -0.035f};

}  // namespace

void PolyVoice::noteOn(std::int64_t noteAge, int offset, float frequency, float velocity, int noteNumber) {
    age = noteAge;
    std::fill(std::begin(smoothing), std::end(smoothing), 0.0f);
    svfLow = 0.0f;
    svfBand = 0.0f;
    // Hosts never send negative offsets; one that does starts the note at once.
    startOffset = std::max(offset, 0);

    const float detune = settings[param::Detune];
    increments[0] = phaseIncrement(frequency);
    for (int k = 1; k < kOscillators; ++k) {
        const double r = random.draw() / VoiceRandom::kModulus;
        const double d = r * detune * kDetuneSpread[k - 1];
        // The ratio is 1 + d(0.74 + 0.26d), with d signed by the spread so detuning goes both
        // ways.
        increments[k] = phaseIncrement(frequency * (1.0 + d * (0.74f + 0.26f * d)));
    }
    phases[0] = 0;
    const float detuneSquared = detune * detune;
    for (int k = 1; k < kOscillators; ++k) {
        const double r = random.draw() / VoiceRandom::kModulus;
        // Start phases spread with Detune squared, so Detune 0 starts every oscillator at phase 0.
        phases[k] = lowBits32(r * detuneSquared * 4294967296.0);
    }

    note = noteNumber;
    active = true;
    released = false;
    velocityGain = velocity * velocity;
    ampEnvelope.trigger(true);
    filterEnvelope.trigger(true);
}

void PolyVoice::release(int hold) {
    released = true;
    ampEnvelope.release(hold);
    filterEnvelope.release(hold);
}

void PolyVoice::steal() {
    released = true;
    ampEnvelope.fastRelease();
}

}  // namespace quorvel
