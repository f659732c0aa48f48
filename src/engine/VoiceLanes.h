// The voice's signal path, for W voices side by side: five saw oscillators at
// twice the output rate (their sums in double precision), "Harsh", the
// state-variable low-pass driven by its envelope, velocity, four smoothing
// stages, "Volume" and the squared amplitude envelope. Each lane performs
// exactly the operations of one voice alone, in the same order, so the sound
// is the same bits whatever W the processor allows. Isa keeps the copies
// compiled for different instruction sets apart (see lanes::Ops); for the
// same reason nothing here calls on the standard library's templates.
//
// Packed: W/2 voices, whose two sub-samples' oscillators run side by side,
// the first in lanes [0, W/2), the second in lanes [W/2, W); everything after
// the oscillators works on lanes [0, W/2), the upper lanes repeating them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/EnvelopeState.h"
#include "engine/Lanes.h"
#include "engine/MonoVoice.h"
#include "engine/PolyVoice.h"
#include "engine/VoiceSettings.h"

namespace quorvel {

template <int W, typename Isa, bool Packed>
class VoiceLanes {
public:
    using Float = typename lanes::Of<W>::Float;
    using Double = typename lanes::Of<W>::Double;
    using Int = typename lanes::Of<W>::Int;
    using Unsigned = typename lanes::Of<W>::Unsigned;
    using Ops = lanes::Ops<Isa>;

    // Adds each voice's block to its destination, voices in order, each
    // starting at its start offset. Every voice given is active.
    static void renderAdding(PolyVoice* const* sounding, float* const* soundingTo, int soundingCount, int frames,
                             const VoiceSettings& settings);
    // Writes the two voices of a pair into their own outputs, gliding; a voice
    // that is not active leaves its output as it is. Packed, W = 4.
    static void renderPair(MonoVoice& first, MonoVoice& second, float* firstOut, float* secondOut, int frames,
                           const VoiceSettings& settings);

private:
    template <int, typename, bool>
    friend class VoiceLanes;  // a wider group hands few voices to a narrower one

    static constexpr int kOscillators = VoiceBase::kOscillators;
    // Frames rendered before the lanes are handed to their outputs.
    static constexpr int kChunk = 64;
    // Adding 2^31 modulo 2^32 commutes with the phase's own additions.
    static constexpr std::uint32_t kPhaseBias = 0x80000000u;

    // The engine-wide values, the same in every lane.
    struct Controls {
        Float harsh, damping, envDepth, cut, filterVelocity, ampVelocity, volume;
    };
    static Controls controlsOf(const VoiceSettings& settings);

    void load(int lane, const VoiceBase& voice);
    void store(int lane, VoiceBase& voice) const;
    void loadGlide(int lane, const MonoVoice& voice);
    static void loadEnvelope(int lane, EnvelopeState<Float, Int, Isa>& many, const Envelope& one) {
        many.stage[lane] = one.state.stage;
        many.level[lane] = one.state.level;
        many.releaseHold[lane] = one.state.releaseHold;
        many.attackRate[lane] = one.state.attackRate;
        many.decayRate[lane] = one.state.decayRate;
        many.sustainLevel[lane] = one.state.sustainLevel;
        many.releaseRate[lane] = one.state.releaseRate;
    }
    // Rates are the voice's to change; only what rendering moves goes back.
    static void storeEnvelope(int lane, const EnvelopeState<Float, Int, Isa>& many, Envelope& one) {
        one.state.stage = many.stage[lane];
        one.state.level = many.level[lane];
        one.state.releaseHold = many.releaseHold[lane];
    }
    // Frames of every lane into out. An envelope that sits in Sustain or Idle
    // in every lane cannot change before the next event, so its step is left
    // out: held notes, the common case, cost far less.
    template <bool Glide>
    void run(Float* out, int length, const Controls& controls) {
        const bool filterMoves = moves(filterEnvelope);
        if (moves(ampEnvelope))
            filterMoves ? run<Glide, true, true>(out, length, controls)
                        : run<Glide, false, true>(out, length, controls);
        else
            filterMoves ? run<Glide, true, false>(out, length, controls)
                        : run<Glide, false, false>(out, length, controls);
    }
    template <bool Glide, bool FilterMoves, bool AmpMoves>
    void run(Float* out, int length, const Controls& controls) {
        for (int i = 0; i < length; ++i) out[i] = amplify<AmpMoves>(sample<Glide, FilterMoves>(controls));
    }
    static bool moves(const EnvelopeState<Float, Int, Isa>& envelope) {
        for (int j = 0; j < W; ++j)
            if (envelope.stage[j] != EnvelopeStages::Sustain && envelope.stage[j] != EnvelopeStages::Idle) return true;
        return false;
    }
    // Each lane of the upper half, repeated in the lower half.
    template <typename V>
    [[gnu::always_inline]] static V upperHalfTwice(V v) {
        return upperHalfTwice(v, std::make_index_sequence<W>());
    }
    template <typename V, std::size_t... I>
    [[gnu::always_inline]] static V upperHalfTwice(V v, std::index_sequence<I...>) {
        return __builtin_shufflevector(v, v, (W / 2 + I % (W / 2))...);
    }
    // All ones in lanes [W/2, W), 0 below.
    [[gnu::always_inline]] static Unsigned upperHalfMask() {
        Unsigned mask;
        for (int j = 0; j < W; ++j) mask[j] = j < W / 2 ? 0u : ~0u;
        return mask;
    }
    // Lanes [0, width) of length frames added to their destinations. Each
    // sample takes its voices in lane order, as adding lane by lane would;
    // W frames at a time go through a transpose, so a destination takes whole vectors.
    static void addLanes(const Float* out, int length, float* const* destinations, int width) {
        int i = 0;
        for (; i + W <= length; i += W) {
            Float columns[W];
            for (int r = 0; r < W; ++r) columns[r] = out[i + r];
            transpose(columns);
            for (int j = 0; j < width; ++j) {
                Float sum;
                __builtin_memcpy(&sum, destinations[j] + i, sizeof sum);
                sum += columns[j];
                __builtin_memcpy(destinations[j] + i, &sum, sizeof sum);
            }
        }
        for (; i < length; ++i)
            for (int j = 0; j < width; ++j) destinations[j][i] += out[i][j];
    }
    // Rows become columns: log2(W) rounds, each interleaving row k with row k + W/2.
    [[gnu::always_inline]] static void transpose(Float (&rows)[W]) {
        for (int round = 1; round < W; round *= 2) {
            Float next[W];
            for (int k = 0; k < W / 2; ++k) {
                next[2 * k] = interleave<false>(rows[k], rows[k + W / 2], std::make_index_sequence<W>());
                next[2 * k + 1] = interleave<true>(rows[k], rows[k + W / 2], std::make_index_sequence<W>());
            }
            for (int k = 0; k < W; ++k) rows[k] = next[k];
        }
    }
    // Lanes of a and b alternately, from their lower halves or their upper halves.
    template <bool Upper, std::size_t... I>
    [[gnu::always_inline]] static Float interleave(Float a, Float b, std::index_sequence<I...>) {
        constexpr int kFrom = Upper ? W / 2 : 0;
        return __builtin_shufflevector(a, b, (I % 2 == 0 ? kFrom + int(I / 2) : W + kFrom + int(I / 2))...);
    }
    static int smaller(int a, int b) { return a < b ? a : b; }
    static int larger(int a, int b) { return a > b ? a : b; }

    // Everything a frame does is inlined into the frame loops, so the lanes'
    // state can live in registers.
    // FilterMoves false: no lane's filter envelope can change this block.
    template <bool Glide, bool FilterMoves>
    [[gnu::always_inline]] inline Float sample(const Controls& controls);
    // As sample, but lanes outside started keep their state and give 0.
    [[gnu::always_inline]] inline Float sampleWhere(Int started, const Controls& controls);
    // One step of the amplitude envelope, applied as its square.
    template <bool AmpMoves>
    [[gnu::always_inline]] Float amplify(Float signal) {
        if constexpr (AmpMoves) ampEnvelope.step();
        return (signal * ampEnvelope.level) * ampEnvelope.level;
    }

    [[gnu::always_inline]] Float filterStep(Float input, Float frequency, Float damping) {
        svfLow = frequency * svfBand + svfLow;
        const Float high = (input - svfLow) - damping * svfBand;
        svfBand = high * frequency + svfBand;
        return svfLow;
    }
    [[gnu::always_inline]] Float smooth(Float input) {
        Float previous = input;
        for (Float& stage : smoothing) {
            stage = (previous - stage) * smoothingCoefficient + stage;
            previous = stage;
        }
        return previous;
    }
    [[gnu::always_inline]] static Float harsh(Float sum, Float amount) {
        const Float x = sum - Ops::template splat<Float>(2.5f);
        const Float whole =
            Ops::template convert<Float>(Ops::template convert<Int>(x + Ops::template splat<Float>(0.5f)));
        const Float q = Ops::template splat<Float>(0.3f) * whole;
        return (q - Ops::template splat<Float>(0.25f) * x) * amount + Ops::template splat<Float>(0.25f) * x;
    }
    [[gnu::always_inline]] void glide() {
        const Unsigned remaining = increments[0] - targets[0];
        const Unsigned stepSize = glideStep < Ops::template splat<Int>(0) ? Ops::template convert<Unsigned>(-glideStep)
                                                                          : Ops::template convert<Unsigned>(glideStep);
        const Int stepping = remaining > stepSize;
        for (int k = 0; k < kOscillators; ++k)
            increments[k] = stepping ? increments[k] + Ops::template convert<Unsigned>(glideStep) : targets[k];
    }

    Unsigned phases[kOscillators];
    Unsigned increments[kOscillators];
    Unsigned targets[kOscillators];
    Int glideStep;
    Float svfLow, svfBand;
    Float smoothing[4];
    Float velocityGain;
    Float smoothingCoefficient;
    EnvelopeState<Float, Int, Isa> ampEnvelope;
    EnvelopeState<Float, Int, Isa> filterEnvelope;
};

template <int W, typename Isa, bool Packed>
typename VoiceLanes<W, Isa, Packed>::Controls VoiceLanes<W, Isa, Packed>::controlsOf(const VoiceSettings& settings) {
    auto splat = [](float value) { return Ops::template splat<Float>(value); };
    return Controls{splat(settings.values[param::Harsh]),          splat(1.1f - settings.values[param::Res]),
                    splat(settings.values[param::EnvDepth]),       splat(settings.values[param::Cut]),
                    splat(settings.values[param::FilterVelocity]), splat(settings.values[param::AmpVelocity]),
                    splat(settings.values[param::Volume])};
}

template <int W, typename Isa, bool Packed>
template <bool Glide, bool FilterMoves>
typename VoiceLanes<W, Isa, Packed>::Float VoiceLanes<W, Isa, Packed>::sample(const Controls& c) {
    if constexpr (Glide) glide();
    const Double scale = Ops::template splat<Double>(VoiceBase::kPhaseScale);
    // A phase as a double, exactly: the lanes hold each phase less 2^31
    // (see kPhaseBias), which converts as a signed number, the conversion the
    // processor has.
    const Double half = Ops::template splat<Double>(2147483648.0);
    auto exact = [&](Unsigned biased) {
        return Ops::template convert<Double>(Ops::template convert<Int>(biased)) + half;
    };
    Float ya, yb;
    if constexpr (Packed) {
        // From the second sub-sample's phase, one increment to the first and two to the second.
        const Unsigned secondHalf = upperHalfMask();
        Double sums = Ops::template splat<Double>(0.0);
        for (int k = 0; k < kOscillators; ++k) {
            phases[k] = upperHalfTwice(phases[k]) + (increments[k] + (increments[k] & secondHalf));
            sums += exact(phases[k]) * scale;
        }
        ya = harsh(Ops::template convert<Float>(sums), c.harsh);
        yb = upperHalfTwice(ya);
    } else {
        Double sumA = Ops::template splat<Double>(0.0);
        Double sumB = sumA;
        for (int k = 0; k < kOscillators; ++k) {
            phases[k] += increments[k];
            sumA += exact(phases[k]) * scale;
            phases[k] += increments[k];
            sumB += exact(phases[k]) * scale;
        }
        ya = harsh(Ops::template convert<Float>(sumA), c.harsh);
        yb = harsh(Ops::template convert<Float>(sumB), c.harsh);
    }

    if constexpr (FilterMoves) filterEnvelope.step();
    const Float level = filterEnvelope.level;
    const Float opening = c.envDepth * level * level + c.cut - Ops::template splat<Float>(1.0f);
    const Float f0 = Ops::template splat<Float>(1.0f) - opening * opening;
    const Float frequency = (f0 * velocityGain - f0) * c.filterVelocity + f0;
    Float a = filterStep(ya, frequency, c.damping);
    Float b = filterStep(yb, frequency, c.damping);

    a = (a * velocityGain - a) * c.ampVelocity + a;
    b = (b * velocityGain - b) * c.ampVelocity + b;
    const Float smoothedA = smooth(a);
    const Float smoothedB = smooth(b);
    return c.volume * (smoothedA + smoothedB);
}

template <int W, typename Isa, bool Packed>
typename VoiceLanes<W, Isa, Packed>::Float VoiceLanes<W, Isa, Packed>::sampleWhere(Int started,
                                                                                   const Controls& controls) {
    const VoiceLanes before = *this;
    const Float signal = sample<false, true>(controls);
    for (int k = 0; k < kOscillators; ++k) phases[k] = started ? phases[k] : before.phases[k];
    svfLow = started ? svfLow : before.svfLow;
    svfBand = started ? svfBand : before.svfBand;
    for (int s = 0; s < 4; ++s) smoothing[s] = started ? smoothing[s] : before.smoothing[s];
    filterEnvelope.stage = started ? filterEnvelope.stage : before.filterEnvelope.stage;
    filterEnvelope.level = started ? filterEnvelope.level : before.filterEnvelope.level;
    filterEnvelope.releaseHold = started ? filterEnvelope.releaseHold : before.filterEnvelope.releaseHold;
    return started ? signal : Ops::template splat<Float>(0.0f);
}

template <int W, typename Isa, bool Packed>
void VoiceLanes<W, Isa, Packed>::load(int lane, const VoiceBase& voice) {
    for (int k = 0; k < kOscillators; ++k) {
        phases[k][lane] = voice.phases[k] ^ kPhaseBias;
        increments[k][lane] = voice.increments[k];
    }
    svfLow[lane] = voice.svfLow;
    svfBand[lane] = voice.svfBand;
    for (int s = 0; s < 4; ++s) smoothing[s][lane] = voice.smoothing[s];
    velocityGain[lane] = voice.velocityGain;
    smoothingCoefficient[lane] = voice.smoothingCoefficient;
    loadEnvelope(lane, ampEnvelope, voice.ampEnvelope);
    loadEnvelope(lane, filterEnvelope, voice.filterEnvelope);
}

// Only what rendering changes goes back.
template <int W, typename Isa, bool Packed>
void VoiceLanes<W, Isa, Packed>::store(int lane, VoiceBase& voice) const {
    const int phaseLane = Packed ? lane + W / 2 : lane;  // packed: the second sub-sample's
    for (int k = 0; k < kOscillators; ++k) {
        voice.phases[k] = phases[k][phaseLane] ^ kPhaseBias;
        voice.increments[k] = increments[k][lane];
    }
    voice.svfLow = svfLow[lane];
    voice.svfBand = svfBand[lane];
    for (int s = 0; s < 4; ++s) voice.smoothing[s] = smoothing[s][lane];
    storeEnvelope(lane, ampEnvelope, voice.ampEnvelope);
    storeEnvelope(lane, filterEnvelope, voice.filterEnvelope);
    voice.active = ampEnvelope.stage[lane] != EnvelopeStages::Idle;
}

template <int W, typename Isa, bool Packed>
void VoiceLanes<W, Isa, Packed>::loadGlide(int lane, const MonoVoice& voice) {
    for (int k = 0; k < kOscillators; ++k) targets[k][lane] = voice.targetIncrements[k];
    glideStep[lane] = voice.glideStep;
}

// Half as many lanes cost about half as much: the narrowest width that holds
// every sounding voice, down to four.
template <int W, typename Isa, bool Packed>
void VoiceLanes<W, Isa, Packed>::renderAdding(PolyVoice* const* sounding, float* const* soundingTo, int soundingCount,
                                              int frames, const VoiceSettings& settings) {
    if constexpr (W > 4) {
        if (soundingCount <= W / 2)
            return VoiceLanes<W / 2, Isa, false>::renderAdding(sounding, soundingTo, soundingCount, frames, settings);
    }
    const Controls controls = controlsOf(settings);
    for (int base = 0; base < soundingCount; base += W) {
        const int width = smaller(W, soundingCount - base);
        // Lanes past the last voice compute a copy of the first and are never read back.
        VoiceLanes staged;
        Int start = Ops::template splat<Int>(0);
        int lastStart = 0;
        for (int j = 0; j < W; ++j) {
            const PolyVoice& voice = *sounding[base + (j < width ? j : 0)];
            staged.load(j, voice);
            if (j >= width) continue;
            start[j] = smaller(larger(voice.startOffset, 0), frames);
            lastStart = larger(lastStart, start[j]);
        }

        // Filled lane by lane above; a copy touched only whole lets the
        // compiler keep it in registers.
        VoiceLanes bank = staged;
        alignas(sizeof(Float)) Float out[kChunk];
        for (int done = 0; done < frames; done += kChunk) {
            const int length = smaller(kChunk, frames - done);
            // Until the last lane has started, lanes wait their turn; then all run alike.
            const int waiting = smaller(larger(lastStart - done, 0), length);
            for (int i = 0; i < waiting; ++i)
                out[i] = bank.template amplify<true>(
                    bank.sampleWhere(Ops::template splat<Int>(done + i) >= start, controls));
            bank.template run<false>(out + waiting, length - waiting, controls);
            float* destinations[W];
            for (int j = 0; j < width; ++j) destinations[j] = soundingTo[base + j] + done;
            addLanes(out, length, destinations, width);
        }
        staged = bank;
        for (int j = 0; j < width; ++j) {
            staged.store(j, *sounding[base + j]);
            sounding[base + j]->startOffset = 0;
        }
    }
}

template <int W, typename Isa, bool Packed>
void VoiceLanes<W, Isa, Packed>::renderPair(MonoVoice& first, MonoVoice& second, float* firstOut, float* secondOut,
                                            int frames, const VoiceSettings& settings) {
    MonoVoice* const voices[2] = {&first, &second};
    float* const outputs[2] = {firstOut, secondOut};
    const bool active[2] = {first.active, second.active};
    if ((!active[0] && !active[1]) || frames <= 0) return;
    const MonoVoice& spare = active[0] ? first : second;

    const Controls controls = controlsOf(settings);
    static_assert(Packed && W == 4, "two voices, two sub-samples each");
    VoiceLanes staged;
    for (int j = 0; j < W; ++j) {
        const MonoVoice& voice = active[j % 2] ? *voices[j % 2] : spare;
        staged.load(j, voice);
        staged.loadGlide(j, voice);
    }
    VoiceLanes bank = staged;
    // Once every increment has reached its target, the glide step changes nothing.
    bool gliding = false;
    for (int k = 0; k < kOscillators; ++k)
        for (int j = 0; j < W; ++j) gliding = gliding || staged.increments[k][j] != staged.targets[k][j];
    alignas(sizeof(Float)) Float out[kChunk];
    for (int done = 0; done < frames; done += kChunk) {
        const int length = smaller(kChunk, frames - done);
        gliding ? bank.template run<true>(out, length, controls) : bank.template run<false>(out, length, controls);
        for (int j = 0; j < 2; ++j) {
            if (!active[j]) continue;
            for (int i = 0; i < length; ++i) outputs[j][done + i] = out[i][j];
        }
    }
    staged = bank;
    for (int j = 0; j < 2; ++j) {
        if (!active[j]) continue;
        staged.store(j, *voices[j]);
    }
}

}  // namespace quorvel
