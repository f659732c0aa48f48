// An instrument that hangs as soon as it is asked for audio, after starting a
// process that holds the host's output open, and keeps printing while it
// hangs: a batch must still end the job at its time limit, and kill both.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

class HangingSynth : public quorvel::ExtendedEffectBase {
public:
    explicit HangingSynth(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, 0) {
        setNumInputs(0);
        setFlagIsSynth(true);
    }
    void processReplacing(float** /*inputs*/, float** /*outputs*/, vst2::VstInt32 /*sampleFrames*/) override {
        const pid_t child = fork();
        if (child == 0) {
            for (;;) pause();
        }
        if (const char* pidFile = std::getenv("HANGING_SYNTH_PID_FILE")) {
            if (FILE* file = std::fopen(pidFile, "w")) {
                std::fprintf(file, "%d\n", static_cast<int>(child));
                std::fclose(file);
            }
        }
        for (;;) {
            std::puts("still working");
            std::fflush(stdout);
            usleep(100000);
        }
    }
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new HangingSynth(hostCallback); }

}  // namespace quorvel
