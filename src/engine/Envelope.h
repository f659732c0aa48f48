// Linear attack/decay/sustain/release generator with a fixed fast release.
#pragma once

#include <cstdint>

#include "engine/EnvelopeState.h"

namespace quorvel {

template <int W, typename Isa, bool Packed>
class VoiceLanes;

// One voice's envelope over the scalar EnvelopeState. All its rates start at zero, so step does
// not move the level until setRates has run.
class Envelope : public EnvelopeStages {
public:
    void setRates(double attack, double decay, double sustain, double release, double sampleRate);
    void step() { state.step(); }
    void trigger(bool fromZero) {
        state.stage = Attack;
        // Without fromZero, the attack rises from the current level.
        if (fromZero) state.level = 0.0f;
    }
    void release(std::int32_t hold) {
        // hold is the number of steps the level stays put before it starts falling.
        state.releaseHold = hold;
        state.stage = Release;
    }
    void fastRelease() { state.stage = FastRelease; }

    std::int32_t getStage() const { return state.stage; }
    float getLevel() const { return state.level; }

private:
    template <int W, typename Isa, bool Packed>
    friend class VoiceLanes;  // steps the envelopes of W voices at once

    // The leading braces initialise the EnvelopeStages base; stage starts as Attack, with level,
    // hold and every rate at zero.
    EnvelopeState<float, std::int32_t> state{{}, Attack, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace quorvel
