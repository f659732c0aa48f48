/*
 * Monophonic key handling: noteOn pushes the key onto an eight-slot stack, with the newest key in
 * slot 0. noteOff removes it, then either releases the voice or returns to the newest key still
 * held. setPitch sets the target increments and a signed per-sample glide step, which VoiceLanes
 * applies while rendering. It restarts the oscillators only for an inactive voice.
 */
#include "engine/MonoVoice.h"

#include <algorithm>

namespace quorvel {

namespace {

constexpr float kDrawScale = 4294967296.0f;  // the generator's modulus in single precision
constexpr float kDetuneSpread[4] = {0.03f, -0.03f, 0.04f, -0.04f};

// 1 + trunc(10000 x "Slide") output samples, kept at least 1 whatever the value.
std::uint32_t glideDivisor(float slide) {
    // Subtracting a truncated negative adds the truncated positive: Slide 0.25 gives 1 + 2500 =
    // 2501.
    const double divisor = 1.0 - std::trunc(static_cast<double>(slide) * -10000.0);
    if (!(divisor >= 1.0)) return 1;
    return divisor >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(divisor);
}

}  // namespace

void MonoVoice::restartOscillators(float frequency) {
    const float detune = settings[param::Detune];
    for (int k = 0; k < 4; ++k) {
        const float u = static_cast<float>(random.draw()) / kDrawScale;
        const float d = (u * detune) * kDetuneSpread[k];
        // The ratio is 1 + 0.74d + 0.26d². A draw scaled to 0.5, with Detune 1, gives oscillator 1
        // d = 0.015 and a ratio of about 1.01116.
        detuneRatios[k] = (d * 0.26f + 0.74f) * d + 1.0f;
    }
    phases[0] = 0;
    for (int k = 1; k < kOscillators; ++k) {
        const double u = random.draw() / static_cast<double>(kDrawScale);
        phases[k] = lowBits32(u * detune * 4294967296.0);
    }
    // Increments start at the new pitch, so a note that starts the voice does not glide.
    increments[0] = phaseIncrement(frequency);
    for (int k = 1; k < kOscillators; ++k)
        increments[k] = phaseIncrement(static_cast<double>(frequency) * detuneRatios[k - 1]);
}

void MonoVoice::noteOn(float frequency, float velocity, int note) {
    const bool fresh = settings[param::mono::ReTrig] > 0.5f || !active;
    if (fresh) velocityGain = velocity * velocity;
    setPitch(frequency, fresh);
    // Beyond eight keys the count stays at 8 and the oldest key drops off slot 7.
    heldCount = std::min(heldCount + 1, kHeldKeys);
    for (int i = kHeldKeys - 1; i > 0; --i) {
        heldNotes[i] = heldNotes[i - 1];
        heldFrequencies[i] = heldFrequencies[i - 1];
    }
    heldNotes[0] = note;
    heldFrequencies[0] = frequency;
    active = true;
    released = false;
}

void MonoVoice::setPitch(float frequency, bool trigger) {
    const bool retrigger = trigger || released;
    if (!active) restartOscillators(frequency);
    if (retrigger) {
        ampEnvelope.trigger(false);
        filterEnvelope.trigger(false);
    }
    targetIncrements[0] = phaseIncrement(frequency);
    for (int k = 1; k < kOscillators; ++k)
        targetIncrements[k] = phaseIncrement(static_cast<double>(frequency) * detuneRatios[k - 1]);

    const std::uint32_t divisor = glideDivisor(settings[param::mono::Slide]);
    const std::uint32_t target = targetIncrements[0];
    const std::uint32_t current = increments[0];
    // The step is derived from oscillator 0. Going from 1000000 to 1250000 with Slide 0.01
    // (divisor 101), the step is 2475. Negating the unsigned quotient makes downward steps
    // negative.
    glideStep = target > current ? static_cast<std::int32_t>((target - current) / divisor)
                                 : static_cast<std::int32_t>(0u - (current - target) / divisor);
}

void MonoVoice::noteOff(int note) {
    heldCount = std::max(heldCount - 1, 0);
    int found = -1;
    for (int i = 0; i < kHeldKeys && found < 0; ++i)
        if (heldNotes[i] == note) found = i;
    if (found >= 0) {
        for (int i = found; i < kHeldKeys - 1; ++i) {
            heldNotes[i] = heldNotes[i + 1];
            heldFrequencies[i] = heldFrequencies[i + 1];
        }
    }
    heldNotes[kHeldKeys - 1] = kNoKey;

    if (heldCount == 0) {
        release();
    } else {
        // Envelopes restart only when ReTrig is on and the key let go was the newest. Otherwise
        // the pitch glides to the next key.
        setPitch(heldFrequencies[0], settings[param::mono::ReTrig] > 0.5f && found == 0);
    }
}

void MonoVoice::release() {
    released = true;
    ampEnvelope.release(0);
    filterEnvelope.release(0);
}

void MonoVoice::allNotesOff() {
    ampEnvelope.fastRelease();
    released = true;
    std::fill(heldNotes, heldNotes + kHeldKeys, kNoKey);
    heldCount = 0;
}

void MonoVoice::releaseAllKeys() {
    std::fill(heldNotes, heldNotes + kHeldKeys, kNoKey);
    heldCount = 0;
    release();
}

}  // namespace quorvel
