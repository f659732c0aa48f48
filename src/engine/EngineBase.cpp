/*
 * Keeps the shared parameter values and sample rate, and tells the subclass what to recompute
 * after each accepted change.
 */
#include "engine/EngineBase.h"

#include <cmath>

namespace quorvel {

EngineBase::EngineBase(const ParameterTable& table) : parameterCount(table.count()) {
    for (const ParameterRow& row : table) settings.values[row.index] = row.defaultValue;
}

void EngineBase::setSampleRate(double rate) {
    // The negated comparison also rejects NaN; an infinite rate passes it and is caught by
    // isfinite.
    if (!(rate >= kMinimumSampleRate) || !std::isfinite(rate)) return;
    if (rate == settings.sampleRate) return;
    settings.sampleRate = rate;
    everythingChanged();
}

void EngineBase::setParameter(int index, float value) {
    if (index < 0 || index >= parameterCount) return;
    settings.values[index] = value;
    parameterChanged(index);
}

}  // namespace quorvel
