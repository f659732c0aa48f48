// The voices sixteen at a time, in AVX-512 registers; this file alone is
// compiled for AVX-512 and runs only where the processor has it. A pair of
// gliding voices fills no more than four lanes, so it keeps that width.
#include "engine/VoiceLanes.h"
#include "engine/VoicePaths.h"

namespace quorvel {

namespace {
struct Avx512 {};
}  // namespace

const VoiceRenderer kAvx512VoiceRenderer{VoiceLanes<16, Avx512, false>::renderAdding,
                                         VoiceLanes<4, Avx512, true>::renderPair};

}  // namespace quorvel
