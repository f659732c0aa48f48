#include "fuzz/Instruments.h"

#include "formats/vst2/SynthPlugin.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"

namespace fuzz {

namespace {

// What each library's VSTPluginMain does once the host has answered its version.
template <const quorvel::Product& (*product)()>
vst2::AEffect* VST_CALL entry(vst2::audioMasterCallback host) {
    quorvel::EffectBase* instance = quorvel::SynthPlugin::create(host, product());
    return instance != nullptr ? instance->getEffectRecord() : nullptr;
}

}  // namespace

vst2::PluginEntryProc instrumentEntry(int which) {
    return which == 0 ? entry<quorvel::monoProduct> : entry<quorvel::polyProduct>;
}

}  // namespace fuzz
