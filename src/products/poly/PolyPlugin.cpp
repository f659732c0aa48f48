#include "host/PluginEntry.h"
#include "products/poly/PolyProduct.h"
#include "instrument/SynthPlugin.h"

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) {
    return SynthPlugin::create(hostCallback, polyProduct());
}

}  // namespace quorvel
