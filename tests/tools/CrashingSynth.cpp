// An instrument that crashes as soon as it is asked for audio: the renderer
// must name it, remove its partial output and fail, not die silently.
#include <csignal>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

class CrashingSynth : public quorvel::ExtendedEffectBase {
public:
    explicit CrashingSynth(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, 0) {
        setNumInputs(0);
        setFlagIsSynth(true);
    }
    void processReplacing(float** /*inputs*/, float** /*outputs*/, vst2::VstInt32 /*sampleFrames*/) override {
        std::raise(SIGSEGV);
    }
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new CrashingSynth(hostCallback); }

}  // namespace quorvel
