// Parameters moved while notes play, and every value's text within bounds.
#include <string>

#include "Check.h"
#include "GuardedText.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

void randomEvery32(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    NotePlayer notes(2000);
    for (int block = 0; block < context.scaled(60); ++block) {
        instance.sendMidi(notes.next(context.random, 512));
        for (int part = 0; part < 512 / 32; ++part) {
            for (int i = 0; i < instance.parameterCount(); ++i)
                if (context.between(0, 3) == 0) instance.setParameter(i, context.unit());
            instance.render(32, "while parameters change every 32 frames");
        }
    }
}

void readBack(CheckContext& context) {
    Instance instance(context.subject);
    for (int i = 0; i < instance.parameterCount(); ++i) {
        for (float value : {0.0f, 1.0f, context.unit()}) {
            instance.setParameter(i, value);
            const float back = instance.getParameter(i);
            require(back >= 0.0f && back <= 1.0f, "parameter " + std::to_string(i) + " set to " +
                                                      std::to_string(value) + " reads back as " + std::to_string(back));
        }
    }
}

void displayBounds(CheckContext& context) {
    Instance instance(context.subject);
    for (int i = 0; i < instance.parameterCount(); ++i) {
        for (int step = 0; step <= 20; ++step) {
            const float value = step == 20 ? context.unit() : static_cast<float>(step) / 19.0f;
            instance.setParameter(i, value > 1.0f ? 1.0f : value);
            GuardedText text(kVstMaxParamStrLen);
            text.data()[0] = '\0';
            instance.dispatch(effGetParamDisplay, i, 0, text.data());
            const std::string problem = text.problem();
            require(problem.empty(), "display of parameter " + std::to_string(i) + " at " + std::to_string(value) +
                                         " " + problem);
        }
    }
}

}  // namespace

void addAutomationChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"automation.read-back", 4, readBack},
                                    {"automation.every-32-frames", 5, randomEvery32},
                                    {"automation.display-bounds", 5, displayBounds},
                                });
}

}  // namespace validate
