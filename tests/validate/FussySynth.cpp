// An instrument that does nothing wrong, only what hosts allow and some
// plug-ins do: names past the standard's 8 characters, a switch that keeps
// its own steps, a parameter derived from another, and no patience with
// events outside the block or blocks longer than announced. A validator
// must not fail it without --strict.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

using vst2::VstInt32;

constexpr int kParameters = 3;  // a switch, a balance and its complement
constexpr std::size_t kMostEvents = 4096;

class FussySynth : public quorvel::ExtendedEffectBase {
public:
    explicit FussySynth(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, kParameters) {
        setNumInputs(0);
        setNumOutputs(2);
        setFlagIsSynth(true);
        setFlagCanReplacing(true);
        setFlagProgramChunks(true);
        setUniqueId(vst2::fourCC('Q', 'v', 'F', 'y'));
        pending.reserve(kMostEvents);
    }

    VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0; }
    bool getEffectName(char* name) override {
        std::strcpy(name, "FussySynth");
        return true;
    }
    void getParamName(VstInt32 index, char* text) override {
        static const char* const kNames[] = {"Oscillator on", "Left balance", "Right balance"};
        std::strcpy(text, kNames[index]);
    }
    void setProgram(VstInt32) override {}  // one program only
    void setParameter(VstInt32 index, float value) override { values[index] = value; }
    float getParameter(VstInt32 index) override { return values[index]; }

    // The state as the plug-in means it: the switch on or off, the right balance what the left leaves.
    VstInt32 getChunk(void** data, bool) override {
        state[0] = values[0] >= 0.5f ? 1.0f : 0.0f;
        state[1] = values[1];
        *data = state;
        return sizeof state;
    }
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool) override {
        if (byteSize != static_cast<VstInt32>(sizeof state)) return 0;
        std::memcpy(state, data, sizeof state);
        if (!std::isfinite(state[0]) || !std::isfinite(state[1])) return 0;
        values[0] = state[0] >= 0.5f ? 1.0f : 0.0f;
        values[1] = std::fmin(std::fmax(state[1], 0.0f), 1.0f);
        values[2] = 1.0f - values[1];
        return 1;
    }

    VstInt32 processEvents(vst2::VstEvents* events) override {
        pending.clear();
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            if (events->events[i]->type == vst2::kVstMidiType && pending.size() < kMostEvents)
                pending.push_back(*reinterpret_cast<const vst2::VstMidiEvent*>(events->events[i]));
        return 1;
    }

    void processReplacing(float** /*inputs*/, float** outputs, VstInt32 frames) override {
        if (frames > getBlockSize()) std::abort();
        for (const vst2::VstMidiEvent& event : pending) {
            if (event.deltaFrames < 0 || event.deltaFrames >= frames) std::abort();
            const int status = event.midiData[0] & 0xF0;
            if (status == 0x90 && event.midiData[2] != 0)
                key = event.midiData[1];
            else if ((status == 0x80 || status == 0x90) && key == event.midiData[1])
                key = -1;
        }
        pending.clear();
        for (VstInt32 i = 0; i < frames; ++i) {
            const float sample = key >= 0 && values[0] >= 0.5f ? 0.1f * std::sin(phase += 0.05f) : 0.0f;
            phase = std::fmod(phase, 6.2831853f);
            outputs[0][i] = sample * values[1];
            outputs[1][i] = sample * values[2];
        }
    }

private:
    float values[kParameters] = {1.0f, 0.5f, 0.5f};
    float state[2] = {};
    std::vector<vst2::VstMidiEvent> pending;
    int key = -1;
    float phase = 0.0f;
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new FussySynth(hostCallback); }

}  // namespace quorvel
