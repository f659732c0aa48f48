#include "engine/Envelope.h"

#include <algorithm>

namespace quorvel {

namespace {

// At sample rates of a few hertz one step would cross the whole range many
// times over: a decay that ends far below zero squares into a level that
// drives the filter beyond recovery. No step moves more than the range; at
// rates above 1 kHz no rate reaches that.
float perStep(double rate) { return static_cast<float>(std::min(rate, 1.0)); }

}  // namespace

void Envelope::setRates(double attack, double decay, double sustain, double release, double sampleRate) {
    // The offsets are single-precision constants widened, as the sound was tuned with them.
    const double perSecond = sampleRate * 5.0;
    state.attackRate = perStep(1.0 / (perSecond * (attack * attack + static_cast<double>(0.001f))));
    state.decayRate = perStep(1.0 / (perSecond * (decay * decay + static_cast<double>(0.005f))));
    state.sustainLevel = static_cast<float>(sustain);
    state.releaseRate = perStep(1.0 / (perSecond * (release * release + static_cast<double>(0.0002f))));
}

}  // namespace quorvel
