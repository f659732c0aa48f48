#include "engine/Envelope.h"

namespace quorvel {

void Envelope::setRates(double attack, double decay, double sustain, double release, double sampleRate) {
    // The offsets are single-precision constants widened, as the sound was tuned with them.
    const double perSecond = sampleRate * 5.0;
    state.attackRate = static_cast<float>(1.0 / (perSecond * (attack * attack + static_cast<double>(0.001f))));
    state.decayRate = static_cast<float>(1.0 / (perSecond * (decay * decay + static_cast<double>(0.005f))));
    state.sustainLevel = static_cast<float>(sustain);
    state.releaseRate = static_cast<float>(1.0 / (perSecond * (release * release + static_cast<double>(0.0002f))));
}

}  // namespace quorvel
