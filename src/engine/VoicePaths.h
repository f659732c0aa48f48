// The voices' signal path comes compiled for more than one instruction set;
// the widest the processor runs is used. Every path gives the same bits.
#pragma once

#include "engine/MonoVoice.h"
#include "engine/PolyVoice.h"
#include "engine/VoiceSettings.h"

namespace quorvel {

// Narrowest first.
enum class VoicePath {
    Sse2,    // four voices side by side; every x86 processor the plug-ins run on
    Avx2,    // eight voices side by side
    Avx512,  // sixteen voices side by side
};

struct VoiceRenderer {
    // Adds each voice, all active, to its destination, in order (see VoiceLanes).
    void (*renderAdding)(PolyVoice* const* voices, float* const* destinations, int count, int frames,
                         const VoiceSettings& settings);
    // Writes a pair of gliding voices into their own outputs.
    void (*renderPair)(MonoVoice& first, MonoVoice& second, float* firstOut, float* secondOut, int frames,
                       const VoiceSettings& settings);
};

// The path in use: the widest this processor runs, or the one named by the
// environment variable QUORVEL_VOICE_PATH ("sse2", "avx2", "avx512") where
// the processor runs it, for comparing the paths. Chosen once per library.
const VoiceRenderer& voiceRenderer();

// One per path, each in a file compiled for its instruction set.
extern const VoiceRenderer kSse2VoiceRenderer;
extern const VoiceRenderer kAvx2VoiceRenderer;
extern const VoiceRenderer kAvx512VoiceRenderer;

}  // namespace quorvel
