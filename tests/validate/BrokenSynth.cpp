// An instrument with one fault a validator must name, chosen when it is
// built (BROKEN_FAULT): it writes NaN, crashes on a null pointer, overruns a
// parameter name, allocates while rendering, or loses its state.
#include <cmath>
#include <cstring>
#include <limits>

#include "host/ExtendedEffectBase.h"
#include "host/PluginEntry.h"

namespace {

using vst2::VstInt32;

enum class Fault { WritesNan, NullVoice, LongName, Allocates, LosesState };

constexpr Fault kFault = Fault::BROKEN_FAULT;
constexpr int kParameters = 2;

struct Voice {
    int key = -1;
    float phase = 0.0f;
};

class BrokenSynth : public quorvel::ExtendedEffectBase {
public:
    explicit BrokenSynth(vst2::audioMasterCallback hostCallback)
        : ExtendedEffectBase(hostCallback, 1, kParameters) {
        setNumInputs(0);
        setNumOutputs(2);
        setFlagIsSynth(true);
        setFlagCanReplacing(true);
        setFlagProgramChunks(true);
        setUniqueId(vst2::fourCC('Q', 'v', 'B', 'k'));
    }
    ~BrokenSynth() override { delete[] scratch; }

    VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0; }
    bool getEffectName(char* name) override {
        std::strcpy(name, "BrokenSynth");
        return true;
    }
    void getParamName(VstInt32 index, char* text) override {
        std::strcpy(text, kFault == Fault::LongName ? "A name far longer than hosts allow" : index ? "Level" : "Tune");
    }
    void setParameter(VstInt32 index, float value) override { values[index] = value; }
    float getParameter(VstInt32 index) override { return values[index]; }

    VstInt32 getChunk(void** data, bool) override {
        *data = values;
        return sizeof values;
    }
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool) override {
        if (byteSize != static_cast<VstInt32>(sizeof values)) return 0;
        const std::size_t kept = kFault == Fault::LosesState ? sizeof(float) : sizeof values;
        std::memcpy(values, data, kept);
        return 1;
    }

    VstInt32 processEvents(vst2::VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const auto* event = reinterpret_cast<const vst2::VstMidiEvent*>(events->events[i]);
            if (event->type != vst2::kVstMidiType) continue;
            const int status = event->midiData[0] & 0xF0, key = event->midiData[1] & 0x7F;
            if (status == 0x90 && event->midiData[2] != 0) {
                voice.key = key;
            } else if (status == 0x80 || status == 0x90) {
                Voice* volatile playing = voice.key == key ? &voice : nullptr;
                if (kFault == Fault::NullVoice) {
                    playing->key = -1;  // the fault: a note-off for a key that is not playing
                } else if (playing != nullptr) {
                    playing->key = -1;
                }
            }
        }
        return 1;
    }

    void processReplacing(float** /*inputs*/, float** outputs, VstInt32 frames) override {
        if (kFault == Fault::Allocates) {
            delete[] scratch;
            scratch = new float[static_cast<std::size_t>(frames)];
        }
        for (VstInt32 i = 0; i < frames; ++i) {
            float sample = 0.0f;
            if (voice.key >= 0) {
                voice.phase = std::fmod(voice.phase + 0.01f * (1.0f + values[0]), 1.0f);
                sample = kFault == Fault::WritesNan ? std::numeric_limits<float>::quiet_NaN()
                                                    : (voice.phase - 0.5f) * values[1];
            }
            outputs[0][i] = outputs[1][i] = sample;
        }
    }

private:
    Voice voice;
    float values[kParameters] = {0.5f, 0.5f};
    float* scratch = nullptr;
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new BrokenSynth(hostCallback); }

}  // namespace quorvel
