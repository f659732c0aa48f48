// The voices eight at a time, in AVX2 registers; this file alone is compiled
// for AVX2 and runs only where the processor has it. A pair of gliding voices
// fills no more than four lanes, so it keeps that width.
#include "engine/VoiceLanes.h"
#include "engine/VoicePaths.h"

namespace quorvel {

namespace {
struct Avx2 {};
}  // namespace

const VoiceRenderer kAvx2VoiceRenderer{VoiceLanes<8, Avx2, false>::renderAdding, VoiceLanes<4, Avx2, true>::renderPair};

}  // namespace quorvel
