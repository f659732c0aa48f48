// The envelope's state and its step, written once for one voice (float and
// int32) and for W voices side by side (lanes::Of<W>::Float and ::Int).
#pragma once

#include <cstdint>

#include "engine/Lanes.h"

namespace quorvel {

struct EnvelopeStages {
    enum Stage : std::int32_t { Idle, Attack, Decay, Sustain, Release, FastRelease };
};

template <typename Float, typename Int>
struct EnvelopeState : EnvelopeStages {
    Int stage;
    Float level;
    Int releaseHold;  // samples left before the release starts falling
    Float attackRate, decayRate, sustainLevel, releaseRate;

    // Linear attack to 1, decay to the sustain level, release after the hold,
    // and a fixed fast release of 0.006 per step; each stage ends as it crosses.
    void step() {
        using lanes::splat;
        const Float zero = splat<Float>(0.0f);
        const Float one = splat<Float>(1.0f);
        const auto inAttack = stage == splat<Int>(Attack);
        const auto inDecay = stage == splat<Int>(Decay);
        const auto inRelease = stage == splat<Int>(Release);
        const auto inFastRelease = stage == splat<Int>(FastRelease);

        // Counting stops at zero so a release that never ends cannot overflow it.
        const Int hold = (inRelease & (releaseHold > splat<Int>(0))) ? releaseHold - splat<Int>(1) : releaseHold;
        const Float released = hold < splat<Int>(1) ? level - releaseRate : level;
        Float next = inAttack        ? level + attackRate
                     : inDecay       ? level - decayRate
                     : inRelease     ? released
                     : inFastRelease ? level - splat<Float>(0.006f)
                                     : level;

        const auto topped = inAttack & (next >= one);
        next = topped ? one : next;
        Int nextStage = topped ? splat<Int>(Decay) : stage;
        nextStage = (inDecay & (sustainLevel >= next)) ? splat<Int>(Sustain) : nextStage;
        const auto ended = (inRelease | inFastRelease) & (next <= zero);
        level = ended ? zero : next;
        stage = ended ? splat<Int>(Idle) : nextStage;
        releaseHold = hold;
    }
};

}  // namespace quorvel
