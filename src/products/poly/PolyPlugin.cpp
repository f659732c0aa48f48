/*
 * Creates each VST2 instance as a SynthPlugin built on the polyphonic product.
 */
#include "formats/vst2/PluginEntry.h"
#include "products/poly/PolyProduct.h"
#include "formats/vst2/SynthPlugin.h"

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) {
    return SynthPlugin::create(hostCallback, polyProduct());
}

}  // namespace quorvel
