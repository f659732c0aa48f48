/*
 * Describes the monophonic product: its parameter table (the shared rows plus its own ReTrig check
 * box and Slide value box), its engine factory, and the panel colour and texts handed to Product.
 * monoProduct builds that Product once, on its first call, and every format entry of this product
 * returns the same object.
 */
#include "products/mono/MonoProduct.h"

#include <iterator>

#include "engine/MonoEngine.h"
#include "instrument/SharedParameters.h"

namespace quorvel {

namespace {

using namespace shared;

constexpr ParameterRow kParameters[] = {
    kDetune,      kAmpAttack,     kAmpDecay,
    kAmpSustain,  kAmpRelease,    {param::mono::ReTrig, "ReTrig", 0.0f, {PanelColumn::Oscillator, 90, "Retrigger"}},
    kCut,         kRes,           kFilterAttack,
    kFilterDecay, kFilterSustain, kFilterRelease,
    kEnvDepth,    kAmpVelocity,   kFilterVelocity,
    kVolume,      harshAt(60),    {param::mono::Slide, "Slide", 0.01f, oscillatorAt(120)},
};
// Fails the build if a row is out of index order or the row count differs from mono::kCount, 18.
static_assert(rowsInIndexOrder(kParameters) && std::size(kParameters) == param::mono::kCount);

}  // namespace

const Product& monoProduct() {
    static const Product product{"QuorvelMono",
                                 "Monophonic synthesizer: two detuned voices, glide and retrigger",
                                 1,
                                 ParameterTable(kParameters),
                                 createEngine<MonoEngine>,
                                 {ui::rgb(150, 150, 100), "Fen Marlowbus' QuorvelMono"}};
    return product;
}

}  // namespace quorvel
