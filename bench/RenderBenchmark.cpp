// What audio costs inside the engines, per voice-sample:
// QuorvelPoly with 1, 4 or 8 held notes (two voices each) and QuorvelMono
// with one (two voices), at blocks of 64 and 512 frames. With nothing held
// ("notes" 0) the figure is per sample of an idle engine. The "Harsh" cases
// hold "Harsh" at 1, whose stepped wave lets filter and smoothing states
// settle into subnormal numbers (bench/SubnormalProbe.cpp finds them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/MonoEngine.h"
#include "engine/PolyEngine.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"

namespace {

using namespace quorvel;

void renderBlocks(benchmark::State& state, EngineBase& engine, int frames, int voices) {
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    for (auto _ : state) {
        engine.render(left.data(), right.data(), frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    const double voiceSamples = static_cast<double>(state.iterations()) * frames * std::max(voices, 1);
    // Seconds per voice-sample, shown with its prefix (n for nanoseconds).
    state.counters["per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Poly(benchmark::State& state, float harsh) {
    const int notes = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    VoiceRandom random;
    PolyEngine engine(polyProduct().parameters, random);
    engine.setParameter(param::AmpSustain, 1.0f);
    engine.setParameter(param::Harsh, harsh);
    for (int n = 0; n < notes; ++n) engine.noteOn(40 + 3 * n, 110.0f + 20.0f * n, 0.8f, 0);
    renderBlocks(state, engine, frames, 2 * notes);
}

void Mono(benchmark::State& state, float harsh) {
    const int notes = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    VoiceRandom random;
    MonoEngine engine(monoProduct().parameters, random);
    engine.setParameter(param::AmpSustain, 1.0f);
    engine.setParameter(param::Harsh, harsh);
    if (notes > 0) engine.noteOn(45, 110.0f, 0.8f, 0);
    renderBlocks(state, engine, frames, 2 * notes);
}

}  // namespace

constexpr float kDefaultHarsh = 0.01f;
BENCHMARK_CAPTURE(Poly, , kDefaultHarsh)->ArgNames({"notes", "block"})->ArgsProduct({{0, 1, 4, 8}, {64, 512}});
BENCHMARK_CAPTURE(Mono, , kDefaultHarsh)->ArgNames({"notes", "block"})->ArgsProduct({{0, 1}, {64, 512}});
BENCHMARK_CAPTURE(Poly, Harsh, 1.0f)->ArgNames({"notes", "block"})->Args({8, 512});
BENCHMARK_CAPTURE(Mono, Harsh, 1.0f)->ArgNames({"notes", "block"})->Args({1, 512});
BENCHMARK_MAIN();
