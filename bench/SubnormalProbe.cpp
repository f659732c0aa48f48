// Do subnormal numbers ever reach the voices' arithmetic? The processor
// records it: SSE sets the denormal flag when an operand is subnormal and the
// underflow flag when a result is. Renders the cases where signal or state
// decays toward zero and prints the flags each one leaves. The engines flush
// subnormals to zero while they render (FlushSubnormals), so this shows what
// reaches the arithmetic as it runs; without the flush, "Harsh" at 1 shows both.
#include <xmmintrin.h>

#include <cstdio>
#include <vector>

#include "engine/MonoEngine.h"
#include "engine/PolyEngine.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"

namespace {

using namespace quorvel;

constexpr unsigned kDenormalFlag = 0x0002;
constexpr unsigned kUnderflowFlag = 0x0010;

struct Case {
    const char* name;
    int index;
    float value;
    int velocity;  // 1..127
};

// Flags raised while a note is held for 5 s and released for 20 s.
unsigned flagsOf(EngineBase& engine, const Case& c) {
    engine.setSampleRate(44100.0);
    if (c.index >= 0) engine.setParameter(c.index, c.value);
    std::vector<float> left(512), right(512);
    _mm_setcsr(_mm_getcsr() & ~0x3Fu);
    engine.noteOn(45, 110.0f, c.velocity / 127.0f, 0);
    for (int block = 0; block < 431; ++block) engine.render(left.data(), right.data(), 512);
    engine.noteOff(45, 0);
    for (int block = 0; block < 1723; ++block) engine.render(left.data(), right.data(), 512);
    return _mm_getcsr() & (kDenormalFlag | kUnderflowFlag);
}

}  // namespace

int main() {
    const Case cases[] = {
        {"defaults", -1, 0.0f, 100},
        {"Cut 0", param::Cut, 0.0f, 100},
        {"Cut 1", param::Cut, 1.0f, 100},
        {"Volume 0", param::Volume, 0.0f, 100},
        {"Res 1", param::Res, 1.0f, 100},
        {"Env Dpth 0", param::EnvDepth, 0.0f, 100},
        {"release 1 (longest)", param::AmpRelease, 1.0f, 100},
        {"filter release 1", param::FilterRelease, 1.0f, 100},
        {"sustain 0", param::AmpSustain, 0.0f, 100},
        {"velocity 1", -1, 0.0f, 1},
        {"Amp Vel 1, velocity 1", param::AmpVelocity, 1.0f, 1},
        {"Flt Vel 1, velocity 1", param::FilterVelocity, 1.0f, 1},
        {"Harsh 1", param::Harsh, 1.0f, 100},
    };
    std::printf("| case | QuorvelMono | QuorvelPoly |\n|---|---|---|\n");
    for (const Case& c : cases) {
        VoiceRandom monoRandom, polyRandom;
        MonoEngine mono(monoProduct().parameters, monoRandom);
        PolyEngine poly(polyProduct().parameters, polyRandom);
        auto text = [](unsigned flags) {
            return flags == 0                ? "none"
                   : flags == kDenormalFlag  ? "subnormal operands"
                   : flags == kUnderflowFlag ? "subnormal results"
                                             : "subnormal operands and results";
        };
        std::printf("| %s | %s | %s |\n", c.name, text(flagsOf(mono, c)), text(flagsOf(poly, c)));
    }
    return 0;
}
