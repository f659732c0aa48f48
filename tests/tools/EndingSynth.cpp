// An instrument that ends the process it runs in as soon as it is asked for
// audio, in the way ENDING names (one library built for each): the renderer
// must never report success or leave a partial file, whatever the way.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

enum class Ending { Exit0, QuickExit0, Abort, Kill, KillGroup, TermParent };
constexpr Ending kEnding = Ending::ENDING;

void end() {
    switch (kEnding) {
    case Ending::Exit0:
        std::exit(0);
    case Ending::QuickExit0:
        _exit(0);
    case Ending::Abort:
        std::abort();
    case Ending::Kill:
        raise(SIGKILL);
        break;
    case Ending::KillGroup:
        kill(0, SIGKILL);
        break;
    case Ending::TermParent:
        kill(getppid(), SIGTERM);
        break;
    }
    for (;;) pause();  // until the signal comes
}

class EndingSynth : public quorvel::ExtendedEffectBase {
public:
    explicit EndingSynth(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, 0) {
        setNumInputs(0);
        setFlagIsSynth(true);
    }
    void processReplacing(float** /*inputs*/, float** /*outputs*/, vst2::VstInt32 /*sampleFrames*/) override { end(); }
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new EndingSynth(hostCallback); }

}  // namespace quorvel
