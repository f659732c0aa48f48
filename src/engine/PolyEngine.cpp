/*
 * Polyphonic allocation and mixing: each note plays on a pair of voices, one per channel, started
 * with the same note stamp. When no pair outside the reserve is free, the engine picks the oldest
 * released pair, or else the oldest held one. The new note goes to the reserve pair, and the
 * picked pair becomes the reserve while it fades. render sums the active voices into zeroed
 * buffers, then subtracts a scaled mid signal from both channels.
 */
#include "engine/PolyEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <initializer_list>
#include <utility>

#include "engine/FlushSubnormals.h"
#include "engine/VoicePaths.h"

namespace quorvel {

PolyEngine::PolyEngine(const ParameterTable& table, VoiceRandom& random)
    : EngineBase(table), midScale(static_cast<float>(1.0 / std::sqrt(2.0))) {
    rightVoices.reserve(kPairs);
    leftVoices.reserve(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        rightVoices.emplace_back(settings, random);
        leftVoices.emplace_back(settings, random);
    }
    setSampleRate(kDefaultSampleRate);
}

void PolyEngine::parameterChanged(int index) {
    for (int i = 0; i < kPairs; ++i) {
        rightVoices[i].parameterChanged(index);
        leftVoices[i].parameterChanged(index);
    }
}

void PolyEngine::everythingChanged() {
    for (int i = 0; i < kPairs; ++i) {
        rightVoices[i].everythingChanged();
        leftVoices[i].everythingChanged();
    }
}

void PolyEngine::startPair(int pair, int note, float frequency, float velocity, int deltaFrame) {
    rightVoices[pair].noteOn(noteCounter, deltaFrame, frequency, velocity, note);
    leftVoices[pair].noteOn(noteCounter, deltaFrame, frequency, velocity, note);
}

void PolyEngine::noteOn(int note, float frequency, float velocity, int deltaFrame) {
    // The stamp is taken before use, so a smaller age means an older note.
    ++noteCounter;
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    std::int64_t oldestReleasedAge = kNone;
    std::int64_t oldestHeldAge = kNone;
    int oldestReleased = -1;
    int oldestHeld = -1;
    for (int i = 0; i < kPairs; ++i) {
        // The reserve pair is never handed out here, only through a steal.
        if (i == reserveIndex) continue;
        const PolyVoice& voice = rightVoices[i];
        // The right voice's state stands for its pair.
        if (!voice.isActive()) {
            startPair(i, note, frequency, velocity, deltaFrame);
            return;
        }
        if (voice.isReleased()) {
            if (voice.getAge() < oldestReleasedAge) {
                oldestReleasedAge = voice.getAge();
                oldestReleased = i;
            }
        } else if (voice.getAge() < oldestHeldAge) {
            oldestHeldAge = voice.getAge();
            oldestHeld = i;
        }
    }
    const int victim = oldestReleased >= 0 ? oldestReleased : oldestHeld;
    if (victim < 0) return;
    startPair(reserveIndex, note, frequency, velocity, deltaFrame);
    // Example: with seven pairs held and pair 3 the oldest, the note starts on the reserve and
    // pair 3 becomes the new reserve, fading out.
    reserveIndex = victim;
    rightVoices[victim].steal();
    leftVoices[victim].steal();
}

void PolyEngine::noteOff(int note, int deltaFrame) {
    for (int i = 0; i < kPairs; ++i) {
        // Every pair on this note is released, a fading reserve included.
        if (rightVoices[i].getNote() != note) continue;
        rightVoices[i].release(deltaFrame);
        leftVoices[i].release(deltaFrame);
    }
}

void PolyEngine::allNotesOff() {
    for (int i = 0; i < kPairs; ++i) {
        rightVoices[i].silence();
        leftVoices[i].silence();
    }
}

void PolyEngine::render(float* left, float* right, int frames) {
    const FlushSubnormals flush;
    // Negative frame counts render nothing.
    frames = std::max(frames, 0);
    // The buffers are zeroed first because the voices add into them.
    std::fill(right, right + frames, 0.0f);
    std::fill(left, left + frames, 0.0f);
    // Only sounding voices take lanes, right and left of each pair side by
    // side, so each channel still sums its voices in pair order.
    PolyVoice* sounding[2 * kPairs];
    float* soundingTo[2 * kPairs];
    int count = 0;
    for (int i = 0; i < kPairs; ++i) {
        for (auto [voice, destination] : {std::pair{&rightVoices[i], right}, std::pair{&leftVoices[i], left}}) {
            if (!voice->isActive()) continue;
            sounding[count] = voice;
            soundingTo[count++] = destination;
        }
    }
    // Nothing sounding: silence, and the centre cut of silence is silence.
    if (count == 0) return;
    voiceRenderer().renderAdding(sounding, soundingTo, count, frames, settings);

    for (int j = 0; j < frames; ++j) {
        // The cut is the mid (L+R)/√2 scaled by half of MidCut. With L = R = 1 and MidCut 1 the
        // cut is 0.707, leaving 0.293 in each channel; MidCut 0 leaves both channels unchanged.
        const float cut = ((left[j] + right[j]) * midScale) * (settings[param::poly::MidCut] * 0.5f);
        left[j] -= cut;
        right[j] -= cut;
    }
}

}  // namespace quorvel
