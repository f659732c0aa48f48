// QuorvelMono's engine in process: the numbers of the sound, the note stack,
// glide and retrigger, the event queue and what a careless host may send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/MonoEngine.h"
#include "instrument/NoteTable.h"
#include "products/mono/MonoProduct.h"

using namespace quorvel;

namespace {

// Fixture driving one MonoEngine at 44100 Hz. play and release take MIDI numbers and turn them
// into the engine's note index, MIDI minus 12, which also indexes noteFrequencies.
class MonoEngineTest : public ::testing::Test {
protected:
    MonoEngineTest() { engine.setSampleRate(44100.0); }

    void play(int midiNote, int velocity = 100, int frame = 0) {
        // Velocity is scaled by 0.007874016, about 1/127, so 127 gives about 1.0 and the default
        // 100 about 0.787. MIDI 69 becomes note 57 and reads noteFrequencies()[57].
        engine.noteOn(midiNote - 12, noteFrequencies()[midiNote - 12], velocity * 0.007874016f, frame);
    }
    void release(int midiNote, int frame = 0) { engine.noteOff(midiNote - 12, frame); }
    // Renders frames and returns the left channel.
    std::vector<float> render(int frames) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        engine.render(left.data(), right.data(), frames);
        return left;
    }
    // Returns the largest absolute sample in [from, min(to, size)). An empty range gives 0, which
    // the silence checks compare against exactly.
    static float peak(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
        float largest = 0.0f;
        for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
            largest = std::max(largest, std::fabs(samples[i]));
        return largest;
    }
    const MonoVoice& left() const { return engine.voice(0); }

    VoiceRandom random;
    MonoEngine engine{monoProduct().parameters, random};
};

// The coefficient is 0.71238 at 44100 and 0.65450 at 48000. Both products come to about 31416, so
// it falls as the rate rises and would pass 1 at 22050.
TEST(MonoEngine, IsReadyForTheDefaultRateBeforeTheHostSetsOne) {
    VoiceRandom random;
    MonoEngine engine(monoProduct().parameters, random);
    EXPECT_EQ(engine.getSampleRate(), 44100.0);
    EXPECT_NEAR(engine.voice(0).getSmoothingCoefficient(), 0.71238f, 1e-5);
    engine.setSampleRate(48000.0);
    EXPECT_NEAR(engine.voice(1).getSmoothingCoefficient(), 0.65450f, 1e-5);
    engine.setSampleRate(22050.0);  // would be 1.42: kept at 1 so the stages stay tame
    EXPECT_EQ(engine.voice(1).getSmoothingCoefficient(), 1.0f);
}

// A fresh VoiceRandom gives the same draws on every run, so the first note's detune ratios are
// fixed numbers. Ratios 1 to 4 of voices 0 and 1 are checked; index 0 is not.
TEST_F(MonoEngineTest, FirstNoteOfAFreshLibraryDrawsTheKnownDetuneRatios) {
    play(69);
    render(64);
    const float voice0[] = {1.00498f, 0.99303f, 0.99700f, 1.01100f};
    const float voice1[] = {1.00369f, 1.00401f, 0.99066f, 1.00708f};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(engine.voice(0).getDetuneRatio(k), voice0[k - 1], 1e-5) << k;
        EXPECT_NEAR(engine.voice(1).getDetuneRatio(k), voice1[k - 1], 1e-5) << k;
    }
}

TEST_F(MonoEngineTest, Note69RunsOscillatorZeroAt220HzPerSubSample) {
    play(69);
    render(1);
    // 220 / 44100 × 2^32 is 21426140.7, truncated here. The first note has nothing to glide from,
    // so the current increment already equals the target.
    EXPECT_EQ(left().getTargetIncrement(0), 21426140u);
    EXPECT_EQ(left().getIncrement(0), 21426140u);
}

TEST_F(MonoEngineTest, DetuneZeroStartsEveryOscillatorTogether) {
    engine.setParameter(param::Detune, 0.0f);
    play(60);
    // A block of no frames is enough for the queued note to reach the voice and set its phases.
    render(0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(left().getPhase(k), 0u);
        EXPECT_EQ(left().getIncrement(k), left().getIncrement(0));
    }
}

TEST_F(MonoEngineTest, LegatoGlidesOverTheDefaultDivisorAndKeepsVelocityAndEnvelopes) {
    // The first key is still held, so the second is legato. It glides from the old increment and
    // neither restarts the envelopes nor takes velocity 20.
    play(57, 127);
    render(3000);
    const std::uint32_t from = left().getIncrement(0);
    const float gain = left().getVelocityGain();
    play(69, 20);
    render(1);
    const std::uint32_t to = left().getTargetIncrement(0);
    // The step spreads the increment gap over 100 samples. The target is an octave above from, so
    // the unsigned subtraction cannot wrap.
    EXPECT_EQ(left().getGlideStep(), static_cast<std::int32_t>((to - from) / 100));
    EXPECT_EQ(left().getVelocityGain(), gain);
    EXPECT_NE(left().amp().getStage(), Envelope::Attack);
    render(98);
    EXPECT_LT(left().getIncrement(0), to);
    render(2);  // rising, the last step may pass the target for one sample
    // The difference is unsigned, so an increment still below the target would wrap to a huge
    // value. This also checks that the target was reached or passed by less than one step.
    EXPECT_LT(left().getIncrement(0) - to, static_cast<std::uint32_t>(left().getGlideStep()));
    render(1);
    EXPECT_EQ(left().getIncrement(0), to);
}

TEST_F(MonoEngineTest, RetrigRestartsEnvelopesAndTakesTheNewVelocity) {
    engine.setParameter(param::mono::ReTrig, 1.0f);
    play(57, 127);
    render(3000);
    play(69, 64);
    render(1);
    EXPECT_EQ(left().amp().getStage(), Envelope::Attack);
    // With ReTrig the gain is the square of the scaled velocity: 64 × 0.007874016 ≈ 0.504, squared
    // ≈ 0.254.
    EXPECT_FLOAT_EQ(left().getVelocityGain(), (64 * 0.007874016f) * (64 * 0.007874016f));
    EXPECT_NE(left().getIncrement(0), left().getTargetIncrement(0));
}

TEST_F(MonoEngineTest, ReleasingTheTopKeyFallsBackToThePreviousOne) {
    const auto increment = [&](int midiNote) { return left().phaseIncrement(noteFrequencies()[midiNote - 12]); };
    play(60);
    play(64);
    play(67);
    render(10);
    EXPECT_EQ(left().getTargetIncrement(0), increment(67));
    release(64);  // not the top key: the pitch stays
    render(10);
    EXPECT_EQ(left().getTargetIncrement(0), increment(67));
    release(67);
    render(10);
    EXPECT_EQ(left().getTargetIncrement(0), increment(60));
    EXPECT_EQ(left().getHeldCount(), 1);
    EXPECT_FALSE(left().isReleased());
    release(60);
    render(1);
    EXPECT_TRUE(left().isReleased());
}

// MIDI 12 is stored as note 0, which must not read as an empty slot of the stack.
TEST(MonoEngine, TheLowestKeysFallBackLikeAnyOther) {
    // Each low key is held under the key an octave up. Releasing the upper key must return the
    // pitch to the lower one without a Release stage, and only releasing the lower key ends the
    // note.
    for (int lowest : {12, 13, 14}) {
        VoiceRandom random;
        MonoEngine engine(monoProduct().parameters, random);
        std::vector<float> left(64), right(64);
        engine.noteOn(lowest - 12, noteFrequencies()[lowest - 12], 0.8f, 0);
        engine.noteOn(lowest + 12, noteFrequencies()[lowest + 12], 0.8f, 0);
        engine.render(left.data(), right.data(), 64);
        engine.noteOff(lowest + 12, 0);
        engine.render(left.data(), right.data(), 64);
        const MonoVoice& voice = engine.voice(0);
        EXPECT_FALSE(voice.isReleased()) << lowest;
        EXPECT_NE(voice.amp().getStage(), Envelope::Release) << lowest;
        EXPECT_EQ(voice.getTargetIncrement(0), voice.phaseIncrement(noteFrequencies()[lowest - 12])) << lowest;
        engine.noteOff(lowest - 12, 0);
        engine.render(left.data(), right.data(), 64);
        EXPECT_TRUE(voice.isReleased()) << lowest;
    }
}

// Keys 48 to 56 make nine notes on an eight-slot stack. The newest, 56, sits in slot 0 and 49 in
// slot 7, while 48, the oldest, is gone.
TEST_F(MonoEngineTest, ANinthKeyPushesTheOldestOffTheStack) {
    for (int i = 0; i < 9; ++i) play(48 + i);
    render(1);
    EXPECT_EQ(left().getHeldCount(), 8);
    EXPECT_EQ(left().getHeldNote(0), 56 - 12);
    EXPECT_EQ(left().getHeldNote(7), 49 - 12);
}

TEST_F(MonoEngineTest, NotesStartAtTheirFrame) {
    // Queued at frame 100, so samples 0 to 99 must be exactly zero.
    play(69, 100, 100);
    const std::vector<float> out = render(512);
    EXPECT_EQ(peak(out, 0, 100), 0.0f);
    EXPECT_GT(peak(out, 100), 0.0f);
}

TEST_F(MonoEngineTest, AllNotesOffFadesWithin167SamplesOfTheNextBlock) {
    play(69);
    render(2000);
    engine.allNotesOff();
    const std::vector<float> out = render(512);
    EXPECT_GT(peak(out, 0, 10), 0.0f);
    EXPECT_EQ(peak(out, 167), 0.0f);
    EXPECT_FALSE(left().isActive());
}

TEST_F(MonoEngineTest, AFullQueueDropsNoteOnsButNeverANoteOff) {
    // Three times the queue's capacity of note-ons at frames 0 to 255, then as many note-offs at
    // frame 300. The queue holds exactly its capacity, and after one block no key is held, so no
    // accepted note-on lost its note-off.
    for (int i = 0; i < 3 * MonoEngine::kQueueCapacity; ++i) play(40 + i % 60, 100, i % 256);
    for (int i = 0; i < 3 * MonoEngine::kQueueCapacity; ++i) release(40 + i % 60, 300);
    EXPECT_EQ(engine.queuedEvents(), MonoEngine::kQueueCapacity);
    render(512);
    EXPECT_TRUE(left().isReleased());
    EXPECT_EQ(left().getHeldCount(), 0);
    render(44100);
    EXPECT_FALSE(left().isActive());
}

TEST_F(MonoEngineTest, EventPositionsOutsideTheBlockOrOutOfOrderLandInsideIt) {
    // The buffers are longer than the block and filled with 7, so any write past frame 511 shows.
    // These locals hide the fixture's left().
    std::vector<float> left(600, 7.0f), right(600, 7.0f);
    play(69, 100, 400);
    play(72, 100, -50);
    release(72, 100000);
    play(60, 100, 200);
    engine.render(left.data(), right.data(), 512);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_NE(left[450], 0.0f);
    EXPECT_EQ(left[512], 7.0f);  // nothing written past the block
    EXPECT_EQ(engine.queuedEvents(), 0);
}

TEST_F(MonoEngineTest, NoSampleRateLetsTheOutputRunAway) {
    // Rates run from 1 Hz to 192 kHz with resonance at its maximum. Each run renders twenty
    // 4096-frame blocks, and the left peak must stay finite and below 4.
    for (double rate : {1.0, 100.0, 8000.0, 15000.0, 22050.0, 192000.0}) {
        VoiceRandom fresh;
        MonoEngine slow(monoProduct().parameters, fresh);
        slow.setSampleRate(rate);
        slow.setParameter(param::Res, 1.0f);
        slow.noteOn(57, 220.0f, 1.0f, 0);
        std::vector<float> left(4096), right(4096);
        float largest = 0.0f;
        for (int block = 0; block < 20; ++block) {
            slow.render(left.data(), right.data(), 4096);
            for (float sample : left) largest = std::max(largest, std::fabs(sample));
        }
        EXPECT_TRUE(std::isfinite(largest)) << rate;
        EXPECT_LT(largest, 4.0f) << rate;
    }
}

}  // namespace
