// The voices four at a time, in SSE2 registers.
#include "engine/VoiceLanes.h"
#include "engine/VoicePaths.h"

namespace quorvel {

namespace {
struct Sse2 {};
}  // namespace

const VoiceRenderer kSse2VoiceRenderer{VoiceLanes<4, Sse2, false>::renderAdding, VoiceLanes<4, Sse2, true>::renderPair};

}  // namespace quorvel
