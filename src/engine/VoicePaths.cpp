/*
 * Picks, once when the library loads, which compiled voice renderer the engine uses. A path named
 * by QUORVEL_VOICE_PATH wins if this processor can run it; otherwise the widest path the processor
 * supports is taken. voiceRenderer hands back that one choice for the life of the library.
 */
#include "engine/VoicePaths.h"

#include <cstdlib>
#include <cstring>

namespace quorvel {

namespace {

struct Path {
    VoicePath path;
    const char* name;
    const VoiceRenderer& renderer;
};

const Path kPaths[] = {
    {VoicePath::Sse2, "sse2", kSse2VoiceRenderer},
    {VoicePath::Avx2, "avx2", kAvx2VoiceRenderer},
    {VoicePath::Avx512, "avx512", kAvx512VoiceRenderer},
};

bool canRun(VoicePath path) {
    __builtin_cpu_init();
    switch (path) {
    case VoicePath::Avx2:
        return __builtin_cpu_supports("avx2");
    case VoicePath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    default:
        return true;
    }
}

const VoiceRenderer& choose() {
    const char* named = std::getenv("QUORVEL_VOICE_PATH");
    for (const Path& path : kPaths)
        if (named != nullptr && std::strcmp(named, path.name) == 0 && canRun(path.path)) return path.renderer;
    // kPaths runs narrowest first, so the last runnable entry is the widest. SSE2 is the floor
    // because canRun reports true for it.
    const VoiceRenderer* widest = &kSse2VoiceRenderer;
    for (const Path& path : kPaths)
        if (canRun(path.path)) widest = &path.renderer;
    return *widest;
}

// When the library loads, so the audio thread never waits on a first-use guard.
const VoiceRenderer& chosen = choose();

}  // namespace

const VoiceRenderer& voiceRenderer() { return chosen; }

}  // namespace quorvel
