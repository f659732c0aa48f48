// Common base of both synthesis engines: the parameter values the voices read,
// the sample rate, and what is recomputed when either changes. Everything here
// runs on the audio thread, or while the host has the plug-in switched off.
#pragma once

#include "engine/VoiceSettings.h"
#include "params/ParameterTable.h"

namespace quorvel {

class EngineBase {
public:
    static constexpr double kDefaultSampleRate = 44100.0;
    // Below one hertz the per-sample rates stop making sense; such rates are ignored.
    static constexpr double kMinimumSampleRate = 1.0;

    // Starts from the table's defaults.
    explicit EngineBase(const ParameterTable& table);
    virtual ~EngineBase() = default;
    EngineBase(const EngineBase&) = delete;
    EngineBase& operator=(const EngineBase&) = delete;

    // Rates below kMinimumSampleRate or not finite are ignored; an unchanged rate recomputes nothing.
    void setSampleRate(double rate);
    // Indices out of range are ignored.
    void setParameter(int index, float value);

    double getSampleRate() const { return settings.sampleRate; }
    float parameter(int index) const { return index >= 0 && index < parameterCount ? settings[index] : 0.0f; }
    int getParameterCount() const { return parameterCount; }

    // velocity is 0..1; deltaFrame is the sample position in the next block.
    virtual void noteOn(int note, float frequency, float velocity, int deltaFrame) = 0;
    virtual void noteOff(int note, int deltaFrame) = 0;
    virtual void allNotesOff() = 0;
    // Overwrites frames samples of both buffers.
    virtual void render(float* left, float* right, int frames) = 0;

protected:
    // What the voices derive from parameter index, or from everything.
    virtual void parameterChanged(int index) = 0;
    virtual void everythingChanged() = 0;

    VoiceSettings settings;

private:
    int parameterCount;
};

}  // namespace quorvel
