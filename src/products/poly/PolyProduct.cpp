/*
 * Describes the polyphonic product: the shared parameter rows with a Mid Cut value box at index 5
 * and no Slide, plus the engine factory, panel colour and texts handed to Product. polyProduct
 * builds that Product once, on its first call, and every format entry of this product returns that
 * same object.
 */
#include "products/poly/PolyProduct.h"

#include <iterator>

#include "engine/PolyEngine.h"
#include "instrument/SharedParameters.h"

namespace quorvel {

namespace {

using namespace shared;

constexpr ParameterRow kParameters[] = {
    kDetune,      kAmpAttack,     kAmpDecay,
    kAmpSustain,  kAmpRelease,    {param::poly::MidCut, "Mid Cut", 0.0f, oscillatorAt(60)},
    kCut,         kRes,           kFilterAttack,
    kFilterDecay, kFilterSustain, kFilterRelease,
    kEnvDepth,    kAmpVelocity,   kFilterVelocity,
    kVolume,      harshAt(90),
};
// Fails the build if a row is out of index order or the row count differs from poly::kCount, 17.
static_assert(rowsInIndexOrder(kParameters) && std::size(kParameters) == param::poly::kCount);

}  // namespace

const Product& polyProduct() {
    static const Product product{"QuorvelPoly",
                                 "Polyphonic synthesizer: eight pairs of detuned voices with stealing and centre cut",
                                 PolyEngine::kPairs,
                                 ParameterTable(kParameters),
                                 createEngine<PolyEngine>,
                                 {ui::rgb(150, 100, 150), "Fen Marlowbus' QuorvelPoly"}};
    return product;
}

}  // namespace quorvel
