/*
 * Replays the committed midi-file and preset inputs through their targets as FuzzReplay tests, and
 * requires committed inputs for both targets.
 */
#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz {

INSTANTIATE_TEST_SUITE_P(MidiFile, FuzzReplay, ::testing::ValuesIn(committedInputs("midi-file", midiFile)),
                         InputName{});
INSTANTIATE_TEST_SUITE_P(Preset, FuzzReplay, ::testing::ValuesIn(committedInputs("preset", preset)), InputName{});

TEST(FuzzInputs, RenderInputsAreCommitted) {
    EXPECT_FALSE(committedInputs("midi-file", midiFile).empty());
    EXPECT_FALSE(committedInputs("preset", preset).empty());
}

}  // namespace fuzz
