// An instrument that prints, as each instance closes, a digest of all the
// host gave it: rate, block size, events, parameter values, block lengths and
// the time information it asked for. Runs with the same seed must print the
// same digests.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

using vst2::VstInt32;

// Sizes the values array and bounds the indexes that setParameter and getParameter accept.
constexpr int kParameters = 3;

// Every call that carries host input goes through mix first, so the digest depends both on the
// values given and on the order in which the calls came.
class InputEcho : public quorvel::ExtendedEffectBase {
public:
    explicit InputEcho(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, kParameters) {
        setNumInputs(0);
        setNumOutputs(2);
        setFlagIsSynth(true);
        setFlagCanReplacing(true);
        setUniqueId(vst2::fourCC('Q', 'v', 'I', 'e'));
    }
    // The line is flushed at once so it is out before the process ends. The number of calls counts
    // mix calls, not host calls, so one MIDI event counts twice.
    ~InputEcho() override {
        std::printf("inputs %016llx from %ld calls\n", static_cast<unsigned long long>(digest), calls);
        std::fflush(stdout);
    }

    // Answers yes only to receiving MIDI events; every other capability asked about gets 0.
    VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0; }
    void setSampleRate(float rate) override {
        mix('r', rate);
        ExtendedEffectBase::setSampleRate(rate);
    }
    void setBlockSize(VstInt32 frames) override {
        mix('b', frames);
        ExtendedEffectBase::setBlockSize(frames);
    }
    // Each event's deltaFrames is mixed whatever its type; only MIDI events add their three data
    // bytes as well.
    VstInt32 processEvents(vst2::VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const auto* event = reinterpret_cast<const vst2::VstMidiEvent*>(events->events[i]);
            mix('e', event->deltaFrames);
            if (event->type == vst2::kVstMidiType) mix('m', event->midiData[0], event->midiData[1], event->midiData[2]);
        }
        return 1;
    }
    // The index and value are mixed even when the index is out of range, but only indexes 0 to 2
    // are stored.
    void setParameter(VstInt32 index, float value) override {
        mix('p', index, value);
        if (index >= 0 && index < kParameters) values[index] = value;
    }
    float getParameter(VstInt32 index) override { return index >= 0 && index < kParameters ? values[index] : 0.0f; }

    // Mixes the block length, then the time information only when the host returns some; both
    // outputs stay silent.
    void processReplacing(float** /*inputs*/, float** outputs, VstInt32 frames) override {
        mix('f', frames);
        if (const vst2::VstTimeInfo* time = hostGetTime(vst2::kVstTempoValid))
            mix('t', time->samplePos, time->tempo, time->flags);
        for (VstInt32 i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = 0.0f;
    }

private:
    std::uint64_t digest = 14695981039346656037ull;
    long calls = 0;
    float values[kParameters] = {};

    // Adds a one-byte tag, then the bytes of each value in order. For example, mix('p', 1, 0.5f)
    // adds the tag, then the index's bytes, then the float's four bytes.
    template <typename... Values>
    void mix(char what, Values... given) {
        ++calls;
        add(&what, 1);
        (add(&given, sizeof given), ...);
    }
    // Each byte is xored into the digest, which is then multiplied, wrapping modulo 2^64 as
    // unsigned arithmetic does.
    void add(const void* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            digest = (digest ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    }
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new InputEcho(hostCallback); }

}  // namespace quorvel
