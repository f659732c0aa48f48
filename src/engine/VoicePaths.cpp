#include "engine/VoicePaths.h"

#include <cstdlib>
#include <cstring>

namespace quorvel {

namespace {

bool canRun(VoicePath path) {
    if (path == VoicePath::Sse2) return true;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const VoiceRenderer& rendererFor(VoicePath path) {
    return path == VoicePath::Avx2 ? kAvx2VoiceRenderer : kSse2VoiceRenderer;
}

const VoiceRenderer& choose() {
    const char* named = std::getenv("QUORVEL_VOICE_PATH");
    if (named != nullptr && std::strcmp(named, "sse2") == 0) return rendererFor(VoicePath::Sse2);
    return rendererFor(canRun(VoicePath::Avx2) ? VoicePath::Avx2 : VoicePath::Sse2);
}

// When the library loads, so the audio thread never waits on a first-use guard.
const VoiceRenderer& chosen = choose();

}  // namespace

const VoiceRenderer& voiceRenderer() { return chosen; }

}  // namespace quorvel
