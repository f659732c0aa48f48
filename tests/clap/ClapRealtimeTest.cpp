// process() on the audio thread: no allocation and no call that may block,
// over busy blocks of any length up to the activated one and odd events.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "clap/ClapTestHost.h"
#include "params/ParamIndex.h"
#include "support/RealtimeWatch.h"

namespace {

using namespace claphost;

// The parameter is the product name, used directly as the library name.
class ClapRealtime : public ::testing::TestWithParam<const char*> {};

TEST_P(ClapRealtime, ProcessNeitherAllocatesNorBlocks) {
    const ClapLibrary library(GetParam());
    TestHost host;
    ClapInstance instance(library, host);
    ASSERT_TRUE(instance.activate(48000.0, 2048) && instance.start());
    std::vector<std::unique_ptr<EventList>> blocks;
    std::vector<std::uint32_t> lengths;
    // All 64 event lists are built before the watch begins, so their allocation falls outside it.
    // The first block uses the full activated 2048 frames; the others use 1 + (n*97)%2048, e.g.
    // n=1 gives 98. Event times up to 599 and the note-off at 9999 can lie beyond a block, and
    // every third block sets Volume to NaN.
    for (int n = 0; n < 64; ++n) {
        auto events = std::make_unique<EventList>();
        const int key = 36 + (n * 7) % 48;
        const std::uint32_t frames = n == 0 ? 2048 : static_cast<std::uint32_t>(1 + (n * 97) % 2048);
        events->add(note(clap::kEventNoteOn, static_cast<std::uint32_t>(n * 13 % 600), key, 0.8));
        events->add(parameter(static_cast<std::uint32_t>(n * 5 % 300), quorvel::param::Volume,
                              n % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : (n % 11) / 10.0));
        events->add(parameter(static_cast<std::uint32_t>(n * 7 % 400), quorvel::param::Cut, (n % 13) / 12.0));
        events->add(note(clap::kEventNoteOff, 9999, key, 0.0));
        events->add(midi(50, 0xB0, 123, 0));
        blocks.push_back(std::move(events));
        lengths.push_back(frames);
    }
    // Reserving room for 1024 output events lets the plug-in push events without the vector
    // growing while the watch runs.
    OutputList out;
    out.events.reserve(1024);
    std::vector<float> left(2048), right(2048);
    // Only the process calls run inside the watch.
    testhost::expectNeitherAllocatesNorBlocks([&] {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            instance.process(lengths[i], *blocks[i], left.data(), right.data(), &out);
    });
}

INSTANTIATE_TEST_SUITE_P(Instruments, ClapRealtime, ::testing::Values("QuorvelMono", "QuorvelPoly"));

}  // namespace
