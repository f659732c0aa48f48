// Instances made, switched and closed in the orders hosts use, and some they should not.
#include <string>

#include "Check.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

void openClose(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    instance.render(512);
    instance.close();
}

void mainsAsFlush(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    NotePlayer notes(256);
    for (int round = 0; round < context.scaled(2); ++round) {
        instance.sendMidi(notes.next(context.random, 512));
        instance.render(512, "before switching off and on");
        instance.dispatch(effMainsChanged, 0, 0);
        instance.dispatch(effMainsChanged, 0, 1);
        instance.render(512, "after switching off and on");
    }
}

void manyInstances(CheckContext& context) {
    for (int i = 0; i < 100; ++i) {
        Instance instance(context.subject);
        if (i % 10 == 0) {
            instance.start(48000.0, 256);
            instance.render(256);
        }
    }
}

void openTwice(CheckContext& context) {
    Instance instance(context.subject);
    instance.dispatch(effOpen);
    instance.start(44100.0, 512);
    playNotes(instance, context.random, 8, 512, "after a second effOpen");
}

void rateChangeWhileOn(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    NotePlayer notes(512);
    for (double rate : {96000.0, 22050.0, 48000.0}) {
        instance.sendMidi(notes.next(context.random, 512));
        instance.render(512);
        // Without switching off first: hosts do it, however the standard asks otherwise.
        instance.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        host().sampleRate = rate;
        instance.render(512, "after a rate change while switched on");
    }
}

}  // namespace

void addLifecycleChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"lifecycle.open-close", 2, openClose},
                                    {"lifecycle.mains-flush", 2, mainsAsFlush},
                                    {"lifecycle.hundred-instances", 8, manyInstances},
                                    {"lifecycle.open-twice", 8, openTwice},
                                    {"lifecycle.rate-change-while-on", 8, rateChangeWhileOn},
                                });
}

}  // namespace validate
