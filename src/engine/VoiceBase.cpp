#include "engine/VoiceBase.h"

#include <algorithm>

namespace quorvel {

void VoiceBase::parameterChanged(int index) {
    if (index >= param::AmpAttack && index <= param::AmpRelease)
        updateAmpEnvelope();
    else if (index >= param::FilterAttack && index <= param::FilterRelease)
        updateFilterEnvelope();
}

void VoiceBase::everythingChanged() {
    updateAmpEnvelope();
    updateFilterEnvelope();
    // 2 pi x 10 kHz at the doubled rate. Above 1 (rates below about 31 kHz)
    // the stages would ring at the Nyquist frequency and, beyond 2, grow
    // without bound; at 1 they pass the signal through unchanged.
    const double rate = settings.sampleRate;
    const float c = static_cast<float>(62831.853071795864 / (rate + rate));
    smoothingCoefficient = std::min(c, 1.0f);
}

void VoiceBase::updateAmpEnvelope() {
    ampEnvelope.setRates(settings[param::AmpAttack], settings[param::AmpDecay], settings[param::AmpSustain],
                         settings[param::AmpRelease], settings.sampleRate);
}

void VoiceBase::updateFilterEnvelope() {
    filterEnvelope.setRates(settings[param::FilterAttack], settings[param::FilterDecay], settings[param::FilterSustain],
                            settings[param::FilterRelease], settings.sampleRate);
}

std::uint32_t VoiceBase::phaseIncrement(double frequency) const {
    return lowBits32(4294967295.0 / (settings.sampleRate / frequency));
}

}  // namespace quorvel
