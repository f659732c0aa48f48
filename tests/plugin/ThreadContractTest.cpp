// Hosts set parameters from their user-interface or automation threads while
// the audio thread renders, and give the editor idle time on yet another
// schedule. Built with the thread sanitizer, this run shows every place the
// threads meet.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "support/RecordingHost.h"

using namespace vst2;
using testhost::Instance;
using testhost::MidiMessage;
using testhost::PluginLibrary;
using testhost::RecordingHost;

namespace {

// Parameterised only by plug-in name; each test builds its own library, host and instance.
class ThreadContract : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadContract, ParametersSetWhileTheAudioThreadRendersReadBackAsSet) {
    PluginLibrary library(testhost::pluginFile(GetParam()));
    ASSERT_TRUE(library.isLoaded()) << library.error();
    RecordingHost host;
    Instance instance(library, host);
    AEffect* record = instance.record();
    ASSERT_NE(record, nullptr);
    constexpr int kBlock = 256;
    // Switched on at 44100 Hz with 256-frame blocks before the audio thread starts.
    instance.switchOn(44100.0, kBlock);

    // rendering is shared by both threads, hence atomic; finite is written only by the audio
    // thread and read after join.
    std::atomic<bool> rendering{true};
    bool finite = true;
    std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        for (int block = 0; block < 500; ++block) {
            const auto note = static_cast<unsigned char>(40 + block % 30);
            // A note-on every fourth block; the note-off two blocks later, two semitones down,
            // releases the key pressed then: block 0 presses 40, block 2 releases 40.
            if (block % 4 == 0) instance.sendMidi({MidiMessage{block % kBlock, 0x90, note, 100}});
            if (block % 4 == 2) instance.sendMidi({MidiMessage{0, 0x80, static_cast<unsigned char>(note - 2), 0}});
            instance.render(left.data(), right.data(), kBlock);
            for (int i = 0; i < kBlock; ++i) finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
        }
        rendering = false;
    });

    // A fixed seed, so every run sets the same indices and values in the same order.
    std::mt19937 random(20261212);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int rounds = 0, mismatches = 0;
    while (rendering) {
        const auto index = static_cast<VstInt32>(random() % static_cast<unsigned>(record->numParams));
        const float value = unit(random);
        record->setParameter(record, index, value);
        // Read back on this thread at once: the render running meanwhile must not change the
        // stored value.
        if (record->getParameter(record, index) != value) ++mismatches;
        // Editor idle every 16 rounds, interleaved with the parameter changes.
        if (++rounds % 16 == 0) instance.dispatch(effEditIdle);
    }
    // Joined before finite is read, so the read sees the audio thread's last write.
    audio.join();
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(finite);
}

INSTANTIATE_TEST_SUITE_P(Instruments, ThreadContract, ::testing::Values("QuorvelMono", "QuorvelPoly"));

}  // namespace
