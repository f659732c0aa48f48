// One voice of QuorvelMono: the shared signal path plus the monophonic note
// logic (eight-key stack, last-note priority, linear glide, retrigger).
#pragma once

#include <cstdint>

#include "engine/VoiceBase.h"

namespace quorvel {

class MonoVoice : public VoiceBase {
public:
    static constexpr int kHeldKeys = 8;
    // Marks a slot of the key stack that holds no key; every note number is 0 or more.
    static constexpr int kNoKey = -1;

    using VoiceBase::VoiceBase;

    void noteOn(float frequency, float velocity, int note);
    void noteOff(int note);
    // Controllers 123 and 126: a fast fade and an empty key stack.
    void allNotesOff();
    // Every key let go at once, with the ordinary release.
    void releaseAllKeys();
    // New detune ratios and start phases, increments straight at frequency.
    void restartOscillators(float frequency);

    int getHeldCount() const { return heldCount; }
    int getHeldNote(int slot) const { return heldNotes[slot]; }
    float getDetuneRatio(int oscillator) const { return detuneRatios[oscillator - 1]; }
    std::uint32_t getTargetIncrement(int oscillator) const { return targetIncrements[oscillator]; }
    std::int32_t getGlideStep() const { return glideStep; }

private:
    template <int W, typename Isa, bool Packed>
    friend class VoiceLanes;  // glides while it renders

    void setPitch(float frequency, bool trigger);
    void release();

    int heldNotes[kHeldKeys] = {kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey};
    float heldFrequencies[kHeldKeys] = {};
    int heldCount = 0;
    std::uint32_t targetIncrements[kOscillators] = {};
    std::int32_t glideStep = 0;
    float detuneRatios[kOscillators - 1] = {1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace quorvel
