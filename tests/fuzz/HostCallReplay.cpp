/*
 * Replays every committed host-calls input as a FuzzReplay test, and requires that at least one
 * exists.
 */
#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz {

INSTANTIATE_TEST_SUITE_P(HostCalls, FuzzReplay, ::testing::ValuesIn(committedInputs("host-calls", hostCalls)),
                         InputName{});

TEST(FuzzInputs, HostCallInputsAreCommitted) { EXPECT_FALSE(committedInputs("host-calls", hostCalls).empty()); }

}  // namespace fuzz
