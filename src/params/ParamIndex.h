// Where each parameter sits in the host's list. The products' tables give
// each index its name, default and place on the panel.
#pragma once

namespace quorvel::param {

// Both products.
enum : int {
    Detune = 0,
    AmpAttack = 1,
    AmpDecay = 2,
    AmpSustain = 3,
    AmpRelease = 4,
    Cut = 6,
    Res = 7,
    FilterAttack = 8,
    FilterDecay = 9,
    FilterSustain = 10,
    FilterRelease = 11,
    EnvDepth = 12,
    AmpVelocity = 13,
    FilterVelocity = 14,
    Volume = 15,
    Harsh = 16,
};

namespace mono {
enum : int { ReTrig = 5, Slide = 17, kCount = 18 };
}

namespace poly {
enum : int { MidCut = 5, kCount = 17 };
}

// The most any product has; fixed-size stores hold this many.
constexpr int kMaxCount = 32;

}  // namespace quorvel::param
