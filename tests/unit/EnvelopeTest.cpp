/*
 * Tests the Envelope's stage changes and step counts through its step, release, fastRelease and
 * trigger calls, checked on the level and stage after each step. VoiceRandom is checked against
 * its first values and against concurrent draws from two threads. A counting EngineBase subclass
 * shows when a sample-rate or parameter change leads to a recompute and which inputs are ignored.
 * Most envelope tests start from sustainingAt, which uses zero attack and decay times to reach
 * Sustain quickly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

#include "engine/EngineBase.h"
#include "engine/Envelope.h"
#include "engine/VoiceRandom.h"

using namespace quorvel;

namespace {

// Steps the envelope until it is Idle and returns the count. The limit ends the loop if the
// envelope never goes idle.
int stepsUntilIdle(Envelope& envelope, int limit = 1000000) {
    int steps = 0;
    while (envelope.getStage() != Envelope::Idle && steps < limit) {
        envelope.step();
        ++steps;
    }
    return steps;
}

// An envelope in Sustain at the given level.
Envelope sustainingAt(double sustain, double release) {
    Envelope envelope;
    // With zero attack and decay at 44100, the loop below reaches Sustain after only a few steps.
    envelope.setRates(0.0, 0.0, sustain, release, 44100.0);
    while (envelope.getStage() != Envelope::Sustain) envelope.step();
    return envelope;
}

TEST(Envelope, FastReleaseFromFullLevelTakes167Steps) {
    Envelope envelope = sustainingAt(1.0, 0.5);
    envelope.fastRelease();
    // Starting from a level of 1.0, a fast release ends in exactly 167 steps with the level at
    // exactly 0.
    EXPECT_EQ(stepsUntilIdle(envelope), 167);
    EXPECT_EQ(envelope.getLevel(), 0.0f);
}

TEST(Envelope, ReleaseFromSustainFallsAtAFixedSlope) {
    Envelope envelope = sustainingAt(0.45, 0.09);
    envelope.release(0);
    // Starting from a sustain of 0.45 with a release of 0.09, Idle comes after about 824 steps,
    // give or take 2.
    EXPECT_NEAR(stepsUntilIdle(envelope), 824, 2);
}

TEST(Envelope, SustainOfOneEntersSustainOnTheFirstDecayStep) {
    Envelope envelope;
    envelope.setRates(0.0, 0.5, 1.0, 0.0, 44100.0);
    while (envelope.getStage() == Envelope::Attack) envelope.step();
    EXPECT_EQ(envelope.getLevel(), 1.0f);
    envelope.step();
    EXPECT_EQ(envelope.getStage(), Envelope::Sustain);
    // With a sustain of 1, the first decay step moves the envelope into Sustain while the level
    // drops just below 1.
    EXPECT_LT(envelope.getLevel(), 1.0f);
}

TEST(Envelope, SustainOfZeroStaysAudibleAtOrBelowZero) {
    Envelope envelope = sustainingAt(0.0, 0.1);
    EXPECT_LE(envelope.getLevel(), 0.0f);
    for (int i = 0; i < 1000; ++i) envelope.step();
    // A sustain of 0 leaves the level at or below zero, yet the stage stays Sustain and does not
    // become Idle.
    EXPECT_EQ(envelope.getStage(), Envelope::Sustain);
}

// At a rate of a few hertz the shortest decay would end far below zero.
TEST(Envelope, NoRateLetsTheLevelLeaveMinusOneToOne) {
    // At every rate from 1 to 199, with all times zero, ten steps keep the level within −1 to 1
    // and end in Sustain. After release, one step reaches Idle.
    for (double rate : {1.0, 2.0, 50.0, 199.0}) {
        Envelope envelope;
        envelope.setRates(0.0, 0.0, 0.0, 0.0, rate);
        for (int i = 0; i < 10; ++i) {
            envelope.step();
            EXPECT_GE(envelope.getLevel(), -1.0f) << rate;
            EXPECT_LE(envelope.getLevel(), 1.0f) << rate;
        }
        EXPECT_EQ(envelope.getStage(), Envelope::Sustain) << rate;
        envelope.release(0);
        envelope.step();
        EXPECT_EQ(envelope.getStage(), Envelope::Idle) << rate;
    }
}

TEST(Envelope, ReleaseHoldCountsSteps) {
    // Each pair gives a hold and the step at which the level first changes. Holds of 0 and 1 both
    // fall at step 1, 5 falls at step 5, and −3 behaves like 0.
    const std::pair<int, int> holdAndFirstFallingStep[] = {{0, 1}, {1, 1}, {5, 5}, {-3, 1}};
    for (const auto& [hold, firstFall] : holdAndFirstFallingStep) {
        Envelope envelope = sustainingAt(0.5, 0.5);
        const float sustained = envelope.getLevel();
        envelope.release(hold);
        int step = 0;
        while (envelope.getLevel() == sustained) {
            envelope.step();
            ++step;
        }
        EXPECT_EQ(step, firstFall) << "hold " << hold;
    }
}

TEST(Envelope, TriggerWithoutResetContinuesTheAttackFromTheCurrentLevel) {
    Envelope envelope = sustainingAt(0.5, 0.5);
    envelope.release(0);
    for (int i = 0; i < 100; ++i) envelope.step();
    const float level = envelope.getLevel();
    // trigger(false) keeps the released level and restarts Attack from it, so the next step rises.
    // trigger(true) sets the level to 0 at once.
    envelope.trigger(false);
    envelope.step();
    EXPECT_EQ(envelope.getStage(), Envelope::Attack);
    EXPECT_GT(envelope.getLevel(), level);
    envelope.trigger(true);
    EXPECT_EQ(envelope.getLevel(), 0.0f);
}

TEST(VoiceRandom, FirstEightDrawsOfAFreshGenerator) {
    VoiceRandom random;
    const double expected[] = {0.263069, 0.370532, -0.119543, -0.435078, -0.286490, 0.325403, -0.499423, 0.205559};
    // Each draw is divided by the same constant and compared to six decimals, so a fresh generator
    // always gives this sequence.
    for (double value : expected) EXPECT_NEAR(random.draw() / 4294967291.0, value, 1e-6);
}

// Two threads make 20000 draws each from one generator. After sorting, their draws must equal the
// first 40000 values of a fresh generator, which means no value is lost or taken twice.
TEST(VoiceRandom, DrawsFromTwoThreadsTakeEveryValueOfTheSequenceOnce) {
    constexpr int kPerThread = 20000;
    VoiceRandom shared;
    std::vector<std::int32_t> first, second;
    std::thread a([&] {
        for (int i = 0; i < kPerThread; ++i) first.push_back(shared.draw());
    });
    std::thread b([&] {
        for (int i = 0; i < kPerThread; ++i) second.push_back(shared.draw());
    });
    a.join();
    b.join();
    std::vector<std::int32_t> drawn = first;
    drawn.insert(drawn.end(), second.begin(), second.end());
    std::vector<std::int32_t> sequence;
    VoiceRandom reference;
    for (int i = 0; i < 2 * kPerThread; ++i) sequence.push_back(reference.draw());
    std::sort(drawn.begin(), drawn.end());
    std::sort(sequence.begin(), sequence.end());
    EXPECT_EQ(drawn, sequence);
}

// Three parameters, with defaults of 0.25, 0.5 and 0.75.
constexpr ParameterRow kThreeRows[] = {
    {0, "A", 0.25f, {PanelColumn::Oscillator, 30, nullptr}},
    {1, "B", 0.5f, {PanelColumn::Oscillator, 50, nullptr}},
    {2, "C", 0.75f, {PanelColumn::Oscillator, 70, nullptr}},
};

// An engine that makes no sound and only records which parameter indices changed and how many full
// recomputes it was asked for.
class CountingEngine : public EngineBase {
public:
    CountingEngine() : EngineBase(ParameterTable(kThreeRows)) {}
    void noteOn(int, float, float, int) override {}
    void noteOff(int, int) override {}
    void allNotesOff() override {}
    void render(float*, float*, int) override {}

    std::vector<int> changed;
    int everything = 0;

private:
    void parameterChanged(int index) override { changed.push_back(index); }
    void everythingChanged() override { ++everything; }
};

TEST(EngineBase, StartsAtTheDefaultsAndRecomputesOncePerChange) {
    CountingEngine engine;
    EXPECT_EQ(engine.getParameterCount(), 3);
    EXPECT_EQ(engine.parameter(2), 0.75f);

    engine.setSampleRate(44100.0);
    engine.setSampleRate(44100.0);
    // Setting the same rate twice causes only one full recompute.
    EXPECT_EQ(engine.everything, 1);
    // Zero, negative, 0.5, NaN and infinity are each ignored, so the rate stays 44100 and no
    // recompute follows.
    for (double bad :
         {0.0, -48000.0, 0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        engine.setSampleRate(bad);
    EXPECT_EQ(engine.getSampleRate(), 44100.0);
    engine.setSampleRate(48000.0);
    EXPECT_EQ(engine.everything, 2);

    engine.setParameter(1, 0.3f);
    engine.setParameter(3, 1.0f);
    engine.setParameter(-1, 1.0f);
    // Indices 3 and −1 are out of range and ignored. A read of index 3 gives 0, and a single
    // parameter change never causes a full recompute.
    EXPECT_EQ(engine.changed, std::vector<int>{1});
    EXPECT_EQ(engine.parameter(1), 0.3f);
    EXPECT_EQ(engine.parameter(3), 0.0f);
    EXPECT_EQ(engine.everything, 2);
}

}  // namespace
