// run() on the audio thread: no allocation and no call that may block, over
// busy cycles, odd lengths and odd input.
#include <gtest/gtest.h>

#include <limits>

#include "lv2/Lv2TestHost.h"
#include "params/ParamIndex.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"
#include "support/RealtimeWatch.h"

namespace {

using namespace lv2host;

class Lv2Realtime : public ::testing::TestWithParam<const quorvel::Product*> {};

TEST_P(Lv2Realtime, RunNeitherAllocatesNorBlocks) {
    const quorvel::Product& product = *GetParam();
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, 48000.0);

    struct Cycle {
        std::uint32_t frames;
        std::vector<Event> events;
        float volume;
    };
    std::vector<Cycle> cycles;
    // 64 cycles, built before the watch starts. Every fifth is 0 frames long, the others 1 + (n *
    // 97) % 2048, for n = 1 that is 98, never over 2048. Each holds a note-on that may lie past
    // its end, a note-off before its start, a system exclusive and a note-on at frame 9999; Volume
    // is NaN on every third cycle.
    for (int n = 0; n < 64; ++n) {
        const auto note = static_cast<std::uint8_t>(36 + (n * 7) % 48);
        cycles.push_back({static_cast<std::uint32_t>(n % 5 == 0 ? 0 : 1 + (n * 97) % 2048),
                          {midi(n * 13 % 600, {0x90, note, 100}), midi(-3, {0x80, note, 0}),
                           midi(50, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), midi(9999, {0x90, note, 60})},
                          n % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(n % 11) / 10.0f});
    }
    // 2048 frames: the longest cycle.
    std::vector<float> left(2048), right(2048);
    testhost::expectNeitherAllocatesNorBlocks([&] {
        for (const Cycle& cycle : cycles) {
            instance.control(quorvel::param::Volume) = cycle.volume;
            // The right output is null whenever frames is a multiple of 7, 0-frame cycles
            // included.
            instance.run(cycle.frames, cycle.events, left.data(), cycle.frames % 7 == 0 ? nullptr : right.data());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Products, Lv2Realtime, ::testing::Values(&quorvel::monoProduct(), &quorvel::polyProduct()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
