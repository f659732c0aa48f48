// What a careless or hostile host may send, from outside the library: the
// instruments stay inside their buffers, lose no note-off and never run away.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/RecordingHost.h"

using namespace vst2;
using testhost::Instance;
using testhost::MidiMessage;
using testhost::RecordingHost;
using vst2::PluginLibrary;

namespace {

// Floats added after each rendered block; render must leave every one of them at kGuardValue, so
// any write past the frame count shows up as a changed value.
constexpr int kGuard = 64;
// Fill for the guard zone; renderPeak counts a guard float as untouched only while it still equals
// this.
constexpr float kGuardValue = 12345.0f;

// Parameterised by plug-in file name; members are built in declaration order, so the library loads
// before host and instance, and each test gets a fresh instance of the named instrument.
class HostileInput : public ::testing::TestWithParam<const char*> {
protected:
    // The ASSERTs stop a test before its body when the library failed to load or gave no record,
    // since every test calls through instance.record().
    void SetUp() override {
        ASSERT_TRUE(library.isLoaded()) << library.error();
        ASSERT_NE(instance.record(), nullptr);
        // No random detune or start phase, so separate instances sound alike.
        instance.record()->setParameter(instance.record(), 0, 0.0f);
    }
    // Renders frames into buffers with a guard zone after them; returns the
    // peak of both channels and checks the guard.
    float renderPeak(Instance& target, int frames) {
        // Negative frame counts are clamped to 0 for sizing, so the buffers still hold the guard:
        // frames = -5 gives 64 floats, all guard.
        std::vector<float> left(static_cast<std::size_t>(std::max(frames, 0) + kGuard), kGuardValue);
        // A copy of left, so both channels start filled with the guard value.
        std::vector<float> right(left);
        // frames goes through unclamped, so the instance itself sees 0 and negative counts.
        target.render(left.data(), right.data(), frames);
        float largest = 0.0f;
        for (std::size_t i = 0; i < left.size(); ++i) {
            // Indices at or past the clamped block length are guard: for 512 frames, indices 512
            // to 575.
            if (i >= static_cast<std::size_t>(std::max(frames, 0))) {
                EXPECT_EQ(left[i], kGuardValue) << "written past the block at " << i;
                EXPECT_EQ(right[i], kGuardValue) << "written past the block at " << i;
                continue;
            }
            // The peak covers both channels but only the block itself, never the guard.
            largest = std::max({largest, std::fabs(left[i]), std::fabs(right[i])});
        }
        return largest;
    }
    // Returns the left channel for exact comparison between instances; frames is cast to size_t
    // unchecked, so callers pass positive counts only.
    std::vector<float> renderLeft(Instance& target, int frames) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        target.render(left.data(), right.data(), frames);
        return left;
    }

    // Declared before host and instance because the instance is built from this library.
    PluginLibrary library{testhost::pluginFile(GetParam())};
    RecordingHost host;
    Instance instance{library, host};
};

// 3000 note-ons at deltas 0 to 511 and keys 24 to 113, with keys repeating every 90 presses, far
// more than the instruments sound at once; the matching note-offs must then bring everything to
// silence.
TEST_P(HostileInput, ManyNotesInOneListLoseNoNoteOff) {
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    std::vector<MidiMessage> presses, releases;
    for (int i = 0; i < 3000; ++i) {
        presses.push_back({i % 512, 0x90, static_cast<unsigned char>(24 + i % 90), 100});
        releases.push_back({i % 512, 0x80, static_cast<unsigned char>(24 + i % 90), 0});
    }
    instance.sendMidi(presses);
    // The first block is rendered unchecked; the second is where sound must be present.
    renderPeak(instance, 512);
    EXPECT_GT(renderPeak(instance, 512), 0.0f);
    instance.sendMidi(releases);
    // 400 blocks of 512 at 44100 Hz are 204800 frames, for release tails to end before the silence
    // check.
    for (int block = 0; block < 400; ++block) renderPeak(instance, 512);  // about 4.6 s
    EXPECT_EQ(renderPeak(instance, 512), 0.0f);
}

// Negative deltas, deltas past the block and lists out of order must not lead to writes outside
// the buffer; renderPeak's guard check catches any.
TEST_P(HostileInput, DeltaFramesOutOfOrderOrBeyondTheBlockStayInside) {
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    // 300 lies past a 256-frame block, -40 and -7 are negative and 1 << 30 is far beyond; the
    // note-off at -7 for key 64 follows its note-on in list order.
    instance.sendMidi({{300, 0x90, 60, 100}, {-40, 0x90, 64, 100}, {1 << 30, 0x90, 67, 100}, {-7, 0x80, 64, 0}});
    renderPeak(instance, 256);
    EXPECT_GT(renderPeak(instance, 256), 0.0f);
    instance.sendMidi({{100000, 0x80, 60, 0}, {-1, 0x90, 72, 90}});
    // Blocks of 0 and -5 frames: the calls must return and touch none of the guard.
    renderPeak(instance, 0);
    renderPeak(instance, -5);
    // After the empty and negative blocks, something must still sound.
    EXPECT_GT(renderPeak(instance, 128), 0.0f);
}

// Note-ons for keys 0 to 11 must give exact silence, and note-offs for them must not release the
// held key 60.
TEST_P(HostileInput, NotesBelowTheTableAreIgnoredAndReleaseNothing) {
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    std::vector<MidiMessage> low;
    for (unsigned char note = 0; note < 12; ++note) low.push_back({0, 0x90, note, 127});
    instance.sendMidi(low);
    EXPECT_EQ(renderPeak(instance, 4096), 0.0f);

    instance.sendMidi({{0, 0x90, 60, 100}});
    renderPeak(instance, 4096);
    std::vector<MidiMessage> lowOffs;
    for (unsigned char note = 0; note < 12; ++note) lowOffs.push_back({0, 0x80, note, 0});
    // The releases arrive while key 60 is held; were one to reach key 60's voice, it would fade
    // over the next 20 blocks.
    instance.sendMidi(lowOffs);
    // 20 blocks of 4096 are 81920 frames, about 1.9 s at 44100 Hz.
    for (int block = 0; block < 20; ++block) renderPeak(instance, 4096);
    EXPECT_GT(renderPeak(instance, 4096), 0.0f);  // the key is still held at its sustain
}

// Only bad rates are sent to instance; its output must still match reference, set to 44100, float
// for float, so each bad rate is dropped and an instance with no rate renders as at 44100.
TEST_P(HostileInput, UnusableSampleRatesAreIgnoredAndNoRateMeansTheDefault) {
    RecordingHost otherHost;
    Instance reference(library, otherHost);
    // The same Detune of 0 that SetUp gives instance, so the two can match.
    reference.record()->setParameter(reference.record(), 0, 0.0f);
    reference.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);

    for (float bad : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        instance.dispatch(effSetSampleRate, 0, 0, nullptr, bad);
    for (Instance* target : {&reference, &instance}) target->sendMidi({{3, 0x90, 57, 100}});
    // Vector equality compares every float exactly, not within a tolerance.
    EXPECT_EQ(renderLeft(instance, 2048), renderLeft(reference, 2048));
}

// For each low rate, two notes at full resonance over 40 blocks of 2048 frames must stay finite
// and below 8.
TEST_P(HostileInput, NoSampleRateMakesTheOutputGrowWithoutBound) {
    for (float rate : {1.0f, 100.0f, 8000.0f, 16000.0f, 22050.0f}) {
        RecordingHost otherHost;
        Instance slow(library, otherHost);
        slow.record()->setParameter(slow.record(), 7, 1.0f);  // full resonance
        slow.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        slow.sendMidi({{0, 0x90, 45, 127}, {0, 0x90, 81, 127}});
        float largest = 0.0f;
        for (int block = 0; block < 40; ++block) largest = std::max(largest, renderPeak(slow, 2048));
        EXPECT_TRUE(std::isfinite(largest)) << rate;
        EXPECT_LT(largest, 8.0f) << rate;
    }
}

// A value a parameter can never hold, set while a note sounds: the note and
// the ones after it stay finite and bounded, and the voice still falls silent.
TEST_P(HostileInput, NoParameterValueSpoilsTheSound) {
    // Indices paired with NaN, infinity, or 5 and -5 outside the 0 to 1 range.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const std::pair<VstInt32, float> cases[] = {
        {6, kNaN},   {6, 5.0f},  {6, -5.0f},  {7, 5.0f}, {7, -5.0f}, {12, 5.0f},
        {12, -5.0f}, {14, 5.0f}, {14, -5.0f}, {1, kNaN}, {2, kNaN},  {2, kInfinity},
    };
    // A fresh instance per case, so one case's bad value cannot carry into the next.
    for (const auto& [index, value] : cases) {
        RecordingHost otherHost;
        Instance target(library, otherHost);
        target.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        // Kept so the original value can be restored once the bad one has been heard.
        const float before = target.getParameter(index);
        target.sendMidi({{0, 0x90, 57, 127}});
        // The note is already sounding when the bad value arrives.
        renderPeak(target, 512);
        target.setParameter(index, value);
        float largest = 0.0f;
        for (int block = 0; block < 40; ++block) largest = std::max(largest, renderPeak(target, 1024));
        target.setParameter(index, before);
        // Releases 57 and starts 69 at delta 100 in the same list, to show notes after the bad
        // value still sound.
        target.sendMidi({{0, 0x80, 57, 0}, {100, 0x90, 69, 127}});
        const float next = renderPeak(target, 4096);
        target.sendMidi({{0, 0x80, 69, 0}});
        // 69 is released, then 40 blocks of 4096, about 3.7 s, let the voice end; largest keeps
        // its maximum over both phases.
        for (int block = 0; block < 40; ++block) largest = std::max(largest, renderPeak(target, 4096));
        EXPECT_TRUE(std::isfinite(largest) && std::isfinite(next)) << index << " = " << value;
        EXPECT_LT(largest, 8.0f) << index << " = " << value;
        EXPECT_GT(next, 0.0f) << index << " = " << value;
        // The block after all that must be exactly zero.
        EXPECT_EQ(renderPeak(target, 1024), 0.0f) << "never fell silent: " << index << " = " << value;
    }
}

// A null channel array, one null channel, a null event list and a negative event count must each
// return without crashing; dispatch answers 0 for the null list and 1 for the negative count.
TEST_P(HostileInput, NullBuffersAndListsAreRefused) {
    AEffect* record = instance.record();
    record->processReplacing(record, nullptr, nullptr, 64);
    float left[8];
    float* oneMissing[2] = {left, nullptr};
    record->processReplacing(record, nullptr, oneMissing, 8);
    EXPECT_EQ(instance.dispatch(effProcessEvents, 0, 0, nullptr), 0);
    VstEvents empty{};
    empty.numEvents = -3;
    EXPECT_EQ(instance.dispatch(effProcessEvents, 0, 0, &empty), 1);
}

INSTANTIATE_TEST_SUITE_P(Instruments, HostileInput, ::testing::Values("QuorvelMono", "QuorvelPoly"));

}  // namespace
