// What a host may get wrong: each case is survived, with nothing lost, or
// refused with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>

#include "lv2/Renders.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"

namespace {

using namespace lv2host;
using Bytes = std::vector<std::uint8_t>;

// Note-on for note 60 at velocity 100 on MIDI channel 1; kOn64 is a second note and kOff64 its
// note-off.
const Bytes kOn60{0x90, 60, 100};
const Bytes kOn64{0x90, 64, 90};
const Bytes kOff64{0x80, 64, 0};

// One call to Lv2Instance::run: outputs false passes both outputs as null, cutBytes makes the
// sequence claim that many bytes fewer than its events fill, and unit is written into the sequence
// body.
struct Cycle {
    std::uint32_t frames;
    std::vector<Event> events;
    bool outputs = true;
    std::uint32_t cutBytes = 0;
    std::uint32_t unit = 0;  // the sequence's time unit, as the host left it
};

// The cycles' output one after another; a cycle without outputs adds none.
testhost::Rendered renderCycles(const quorvel::Product& product, const std::vector<Cycle>& cycles) {
    // A library and instance of its own for each call, so a given list and its meant list both
    // start from a freshly loaded plug-in.
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, 44100.0);
    testhost::Rendered out;
    for (const Cycle& cycle : cycles) {
        // One frame more than the cycle, all 7.0f: that last frame lies outside the output, so it
        // must still hold 7.0f after run.
        std::vector<float> left(cycle.frames + 1, 7.0f), right(cycle.frames + 1, 7.0f);
        instance.run(cycle.frames, cycle.events, cycle.outputs ? left.data() : nullptr,
                     cycle.outputs ? right.data() : nullptr, cycle.cutBytes, cycle.unit);
        EXPECT_EQ(left.back(), 7.0f) << "written past the cycle";
        // Skipping unconnected cycles keeps given and meant aligned: in the no-outputs case given
        // renders 512 + 4096 = 4608 frames, as meant does.
        if (!cycle.outputs) continue;
        // end() - 1 leaves the guard frame out.
        out.left.insert(out.left.end(), left.begin(), left.end() - 1);
        out.right.insert(out.right.end(), right.begin(), right.end() - 1);
    }
    return out;
}

class Lv2BadInput : public ::testing::TestWithParam<const quorvel::Product*> {};

// Each case renders as its well-formed equivalent, and sounds.
TEST_P(Lv2BadInput, EventsAreTakenAsTheirNearestSoundReading) {
    // 4096 frames without events after each list, so notes started earlier are still heard and
    // compared.
    const Cycle tail{4096, {}};
    // Each case pairs what a host gave with what it meant. In the cut case the second event takes
    // 16 header bytes plus 3 MIDI bytes, padded to 24, so claiming 6 bytes fewer leaves 18, one
    // MIDI byte short, and that event must be dropped.
    const struct {
        const char* what;
        std::vector<Cycle> given, meant;
    } cases[] = {
        {"past the cycle: at its last frame", {{512, {midi(700, kOn60)}}, tail}, {{512, {midi(511, kOn60)}}, tail}},
        {"before the cycle: at its first frame", {{512, {midi(-40, kOn60)}}, tail}, {{512, {midi(0, kOn60)}}, tail}},
        {"out of order: at the previous event's frame",
         {{512, {midi(300, kOn60), midi(100, kOn64)}}, tail},
         {{512, {midi(300, kOn60), midi(300, kOn64)}}, tail}},
        {"a note-off written before its note-on: released after it, not stuck",
         {{512, {midi(100, kOn60), midi(300, kOn64), midi(200, kOff64)}}, tail},
         {{512, {midi(100, kOn60), midi(300, kOn64), midi(300, kOff64)}}, tail}},
        {"system exclusive skipped",
         {{512, {midi(10, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), midi(20, kOn60)}}, tail},
         {{512, {midi(20, kOn60)}}, tail}},
        {"short system exclusive skipped",
         {{512, {midi(10, {0xF0, 0xF7}), midi(20, kOn60)}}, tail},
         {{512, {midi(20, kOn60)}}, tail}},
        {"four bytes skipped",
         {{512, {midi(10, {0x90, 64, 100, 0}), midi(20, kOn60)}}, tail},
         {{512, {midi(20, kOn60)}}, tail}},
        {"a truncated note skipped, not read as a release",
         {{512, {midi(10, kOn64), midi(20, {0x90, 64})}}, tail},
         {{512, {midi(10, kOn64)}}, tail}},
        {"no MIDI type skipped",
         {{512, {Event{10, {0x90, 64, 100}, LV2_ATOM__Int}, midi(20, kOn60)}}, tail},
         {{512, {midi(20, kOn60)}}, tail}},
        {"an event cut by the sequence's size skipped",
         {{512, {midi(20, kOn60), midi(30, kOn64)}, true, 6}, tail},
         {{512, {midi(20, kOn60)}}, tail}},
        {"a time unit the host never wrote: times in frames all the same",
         {{512, {midi(100, kOn60), midi(300, kOn64)}, true, 0, 0xBEBEBEBE}, tail},
         {{512, {midi(100, kOn60), midi(300, kOn64)}}, tail}},
        {"a cycle of 0 frames: its events at the next cycle's start",
         {{0, {midi(5, kOn60)}}, {512, {midi(10, kOn64)}}, tail},
         {{512, {midi(0, kOn60), midi(10, kOn64)}}, tail}},
        {"no outputs: the events wait for the next cycle",
         {{512, {midi(100, kOn60)}, false}, {512, {}}, tail},
         {{512, {midi(100, kOn60)}}, tail}},
    };
    const quorvel::Product& product = *GetParam();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testhost::Rendered given = renderCycles(product, c.given);
        const testhost::Rendered meant = renderCycles(product, c.meant);
        // The meant render must sound, so equality cannot come from two silences.
        EXPECT_GT(peak(meant), 0.01f);
        // -1: no frame of given differs from meant.
        EXPECT_EQ(firstDifference(given, meant), -1);
    }
}

// With the left output connected and the right one null, the plug-in writes nothing into the left
// buffer: every frame keeps its 7.0f.
TEST_P(Lv2BadInput, OneMissingOutputRendersNothingAndLosesNothing) {
    const quorvel::Product& product = *GetParam();
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, 44100.0);
    std::vector<float> left(512, 7.0f);
    instance.run(512, {midi(100, kOn60)}, left.data(), nullptr);
    EXPECT_EQ(left, std::vector<float>(512, 7.0f));
}

// One instance of the suite per product, named after it.
INSTANTIATE_TEST_SUITE_P(Products, Lv2BadInput, ::testing::Values(&quorvel::monoProduct(), &quorvel::polyProduct()),
                         [](const auto& info) { return std::string(info.param->name); });

// Collects every message the plug-in writes through the host's log feature; the feature's handle
// points at this object.
struct RecordedLog {
    std::string text;
    // Forwards to vprint, so both log functions record the same way.
    static int print(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int written = vprint(handle, type, format, args);
        va_end(args);
        return written;
    }
    static int vprint(LV2_Log_Handle handle, LV2_URID /*type*/, const char* format, va_list args) {
        // Messages longer than 511 characters are cut to fit; the return value is still the length
        // vsnprintf reports.
        char line[512];
        const int written = std::vsnprintf(line, sizeof line, format, args);
        static_cast<RecordedLog*>(handle)->text += line;
        return written;
    }
};

// Without the URID map, or at a rate the engine cannot run, there is no
// instance, and the host's log (else the standard error) says why.
TEST(Lv2Instantiate, RefusesWithoutTheUridMapOrAtABadRate) {
    const Lv2Library library("QuorvelMono");
    const LV2_Descriptor* descriptor = library.descriptor();
    UridMap map;
    RecordedLog log;
    LV2_Log_Log logFeature{&log, RecordedLog::print, RecordedLog::vprint};
    const LV2_Feature mapFeature{LV2_URID__map, map.mapInterface()};
    const LV2_Feature logged{LV2_LOG__log, &logFeature};
    // throughLog: the message is expected in the host's log with the standard error left empty;
    // otherwise the reverse.
    const struct {
        const char* what;
        std::vector<const LV2_Feature*> features;
        double rate;
        bool throughLog;
    } cases[] = {
        {"no features", {nullptr}, 44100.0, false},
        {"a log but no map", {&logged, nullptr}, 44100.0, true},
        {"a rate of 0", {&mapFeature, nullptr}, 0.0, false},
        {"a negative rate", {&logged, &mapFeature, nullptr}, -48000.0, true},
        {"a rate that is no number", {&mapFeature, nullptr}, std::nan(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so each message is checked against its own case only.
        log.text.clear();
        ::testing::internal::CaptureStderr();
        LV2_Handle handle = descriptor->instantiate(descriptor, c.rate, "", c.features.data());
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle, nullptr);
        // An instance made despite the failed expectation is cleaned up so it does not carry into
        // the next case.
        if (handle != nullptr) descriptor->cleanup(handle);
        const std::string& message = c.throughLog ? log.text : stderrText;
        EXPECT_NE(message.find("QuorvelMono"), std::string::npos) << message;
        EXPECT_TRUE((c.throughLog ? stderrText : log.text).empty());
    }
    // A null feature list too.
    ::testing::internal::CaptureStderr();
    // A null list rather than one holding only the terminating null: still refused, and with no
    // log given the message goes to the standard error.
    EXPECT_EQ(descriptor->instantiate(descriptor, 44100.0, "", nullptr), nullptr);
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
}

// A host may ask for no extension at all; a null URI names none.
TEST(Lv2ExtensionData, ANullUriIsAnsweredWithNothing) {
    for (const char* product : {"QuorvelMono", "QuorvelPoly"}) {
        const Lv2Library library(product);
        // Both a null URI and an unknown one answer null, while the state interface is still
        // answered.
        EXPECT_EQ(library.descriptor()->extension_data(nullptr), nullptr) << product;
        EXPECT_EQ(library.descriptor()->extension_data("urn:nothing"), nullptr) << product;
        EXPECT_NE(library.descriptor()->extension_data(LV2_STATE__interface), nullptr) << product;
    }
}

}  // namespace
