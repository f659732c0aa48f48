// The envelope's state and its step, written once for one voice (float and
// int32) and for W voices side by side (lanes::Of<W>::Float and ::Int; Isa
// as in lanes::Ops).
#pragma once

#include <cstdint>

#include "engine/Lanes.h"

namespace quorvel {

struct EnvelopeStages {
    enum Stage : std::int32_t { Idle, Attack, Decay, Sustain, Release, FastRelease };
};

template <typename Float, typename Int, typename Isa = void>
struct EnvelopeState : EnvelopeStages {
    Int stage;
    Float level;
    Int releaseHold;  // samples left before the release starts falling
    Float attackRate, decayRate, sustainLevel, releaseRate;

    static Float floats(float value) { return lanes::Ops<Isa>::template splat<Float>(value); }
    static Int ints(std::int32_t value) { return lanes::Ops<Isa>::template splat<Int>(value); }

    // Linear attack to 1, decay to the sustain level, release after the hold,
    // and a fixed fast release of 0.006 per step; each stage ends as it crosses.
    [[gnu::always_inline]] void step() {
        const Float zero = floats(0.0f);
        const Float one = floats(1.0f);
        const auto inAttack = stage == ints(Attack);
        const auto inDecay = stage == ints(Decay);
        const auto inRelease = stage == ints(Release);
        const auto inFastRelease = stage == ints(FastRelease);

        // Counting stops at zero so a release that never ends cannot overflow it.
        const Int hold = (inRelease & (releaseHold > ints(0))) ? releaseHold - ints(1) : releaseHold;
        const Float released = hold < ints(1) ? level - releaseRate : level;
        Float next = inAttack        ? level + attackRate
                     : inDecay       ? level - decayRate
                     : inRelease     ? released
                     : inFastRelease ? level - floats(0.006f)
                                     : level;

        const auto topped = inAttack & (next >= one);
        next = topped ? one : next;
        Int nextStage = topped ? ints(Decay) : stage;
        nextStage = (inDecay & (sustainLevel >= next)) ? ints(Sustain) : nextStage;
        const auto ended = (inRelease | inFastRelease) & (next <= zero);
        level = ended ? zero : next;
        stage = ended ? ints(Idle) : nextStage;
        releaseHold = hold;
    }
};

}  // namespace quorvel
