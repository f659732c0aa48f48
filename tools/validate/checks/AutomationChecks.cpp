// Parameters moved while notes play, every value's text within bounds, and
// the text shown read back as the same value.
#include <cmath>
#include <cstdlib>
#include <string>

#include "Check.h"
#include "GuardedText.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

// Each 32-frame part of a 512-frame block gets the events that fall in it.
void randomEvery32(CheckContext& context) {
    // Each block's notes are split into sixteen 32-frame parts, and each part is rendered on its
    // own after an announced block of 512. Before each part, every parameter gets a random unit
    // value whenever between(0, 3) gives 0.
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    NotePlayer notes(2000);
    constexpr int kBlock = 512, kPart = 32;
    for (int block = 0; block < context.scaled(60); ++block) {
        const std::vector<MidiMessage> events = notes.next(context.random, kBlock);
        for (int start = 0; start < kBlock; start += kPart) {
            std::vector<MidiMessage> part;
            // The event is taken by value, so moving its frame leaves the block's list unchanged
            // for the later parts.
            for (MidiMessage event : events)
                if (event.frame >= start && event.frame < start + kPart) {
                    // Frames become relative to the part. For example, an event at frame 70 falls
                    // in the part starting at 64 and is sent as frame 6.
                    event.frame -= start;
                    part.push_back(event);
                }
            instance.sendMidi(part);
            for (int i = 0; i < instance.parameterCount(); ++i)
                if (context.between(0, 3) == 0) instance.setParameter(i, context.unit());
            instance.render(kPart, "while parameters change every 32 frames");
        }
    }
}

// Only the range is checked, not that the value read back equals the value set: each of 0, 1 and a
// random unit value must read back within 0 to 1.
void readBack(CheckContext& context) {
    Instance instance(context.subject);
    for (int i = 0; i < instance.parameterCount(); ++i) {
        for (float value : {0.0f, 1.0f, context.unit()}) {
            instance.setParameter(i, value);
            const float back = instance.getParameter(i);
            // A NaN fails both comparisons and so reaches the throw.
            if (back >= 0.0f && back <= 1.0f) continue;
            throw CheckFailed(instance.describeParameter(i) + " set to " + std::to_string(value) + " reads back as " +
                              std::to_string(back));
        }
    }
}

void displayBounds(CheckContext& context) {
    Instance instance(context.subject);
    for (int i = 0; i < instance.parameterCount(); ++i) {
        for (int step = 0; step <= 20; ++step) {
            // Steps 0 to 19 give 0, 1/19, …, 19/19 = 1, and step 20 a random unit value; the
            // message still names the value before it is clamped.
            const float value = step == 20 ? context.unit() : static_cast<float>(step) / 19.0f;
            instance.setParameter(i, value > 1.0f ? 1.0f : value);
            GuardedText text(kVstMaxParamStrLen);
            instance.dispatch(effGetParamDisplay, i, 0, text.data());
            text.judge(context, "display of " + instance.describeParameter(i) + " at " + std::to_string(value));
        }
    }
}

// A text GuardedText finds a problem with comes back empty, so callers treat a faulty display like
// no display.
std::string display(Instance& instance, int index) {
    GuardedText text(kVstMaxParamStrLen);
    instance.dispatch(effGetParamDisplay, index, 0, text.data());
    return text.problem().empty() ? text.text() : "";
}

// Two texts of one value: the same, or the same number but for the last
// digit's rounding.
bool agree(const std::string& a, const std::string& b) {
    // Example: "12.5 dB" and "12.6 dB" agree, since 0.1 ≤ 0.01 × 12.6 + 1e-6. "12.5 dB" and "12.5
    // Hz" do not, because the text after the numbers differs.
    if (a == b) return true;
    char *endA = nullptr, *endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    if (endA == a.c_str() || endB == b.c_str() || std::string(endA) != std::string(endB)) return false;
    return std::fabs(x - y) <= 0.01 * std::fmax(std::fabs(x), std::fabs(y)) + 1e-6;
}

// A host lets the user type a value: where the plug-in reads text
// (effString2Parameter), the text it shows must read back as that value.
void textToValue(CheckContext& context) {
    Instance instance(context.subject);
    int read = 0;
    for (int i = 0; i < instance.parameterCount(); ++i) {
        for (float value : {0.0f, 0.25f, 0.5f, 1.0f, context.unit()}) {
            instance.setParameter(i, value);
            const std::string shown = display(instance, i);
            // A parameter with no usable display is left at its first value that has none; its
            // other values are not tried.
            if (shown.empty()) break;
            // The parameter is moved to the other end first, so the value read back must come from
            // the typed text. For example, 0.25 is moved to 1.0 before typing.
            instance.setParameter(i, value < 0.5f ? 1.0f : 0.0f);
            std::vector<char> typed(shown.begin(), shown.end());
            typed.resize(GuardedText::kHostRoom, '\0');  // room for a plug-in that writes into it
            // A zero answer means this parameter's text is not read, so its other values are
            // skipped too.
            if (instance.dispatch(effString2Parameter, i, 0, typed.data()) == 0) break;
            ++read;
            const std::string back = display(instance, i);
            if (agree(shown, back)) continue;
            throw CheckFailed(instance.describeParameter(i) + " shows \"" + shown + "\" at " + std::to_string(value) +
                              ", but given that text through effString2Parameter it shows \"" + back + "\" (" +
                              std::to_string(instance.getParameter(i)) + ")");
        }
    }
    // Reached only when no parameter accepted any text; a single accepted text makes the check
    // run.
    if (read == 0) throw CheckSkipped("reads no parameter's text (effString2Parameter)");
}

}  // namespace

void addAutomationChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"automation.read-back", 4, readBack},
                                    {"automation.every-32-frames", 5, randomEvery32},
                                    {"automation.display-bounds", 5, displayBounds},
                                    {"automation.text-to-value", 5, textToValue},
                                });
}

}  // namespace validate
