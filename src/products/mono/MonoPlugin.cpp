/*
 * Creates each VST2 instance as a SynthPlugin built on the monophonic product.
 */
#include "host/PluginEntry.h"
#include "products/mono/MonoProduct.h"
#include "instrument/SynthPlugin.h"

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) {
    return SynthPlugin::create(hostCallback, monoProduct());
}

}  // namespace quorvel
