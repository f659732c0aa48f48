// Instruments for the Python module's tests, one act each (FIXTURE_ACT):
// ending the process in the middle of a render, with exit() or _exit(), or
// playing a steady level (built so that it cannot be unloaded).
#include <unistd.h>

#include <cstdlib>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

enum class Act { Exits, QuickExits, Plays };
constexpr Act kAct = Act::FIXTURE_ACT;

class PythonFixtureSynth : public quorvel::ExtendedEffectBase {
public:
    explicit PythonFixtureSynth(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, 0) {
        setNumInputs(0);
        setFlagIsSynth(true);
    }
    void processReplacing(float** /*inputs*/, float** outputs, vst2::VstInt32 sampleFrames) override {
        if (kAct == Act::Exits) std::exit(0);
        if (kAct == Act::QuickExits) _exit(0);
        for (int channel = 0; channel < 2; ++channel)
            for (vst2::VstInt32 i = 0; i < sampleFrames; ++i) outputs[channel][i] = 0.25f;
    }
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new PythonFixtureSynth(hostCallback); }

}  // namespace quorvel
