// The library's one exported name and the descriptor of its product.
#include "formats/lv2/Lv2Entry.h"

#include <string_view>

#include "formats/lv2/Lv2Plugin.h"

namespace quorvel::lv2 {

namespace {

Lv2Plugin* plugin(LV2_Handle instance) { return static_cast<Lv2Plugin*>(instance); }

LV2_Handle instantiate(const LV2_Descriptor* /*descriptor*/, double sampleRate, const char* /*bundlePath*/,
                       const LV2_Feature* const* features) {
    return Lv2Plugin::create(lv2Product(), sampleRate, features);
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) { plugin(instance)->connectPort(port, data); }

// Switching on or off leaves the sound as it was, as the VST 2 effect's mains do.
void activate(LV2_Handle /*instance*/) {}
void deactivate(LV2_Handle /*instance*/) {}

void run(LV2_Handle instance, uint32_t frames) { plugin(instance)->run(frames); }

void cleanup(LV2_Handle instance) { delete plugin(instance); }

LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t /*flags*/,
                      const LV2_Feature* const* /*features*/) {
    return plugin(instance)->save(store, handle);
}

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                         uint32_t /*flags*/, const LV2_Feature* const* /*features*/) {
    return plugin(instance)->restore(retrieve, handle);
}

const void* extensionData(const char* uri) {
    static const LV2_State_Interface state{save, restore};
    return uri != nullptr && std::string_view(uri) == LV2_STATE__interface ? &state : nullptr;
}

}  // namespace

}  // namespace quorvel::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    using namespace quorvel::lv2;
    if (index != 0) return nullptr;
    static const std::string uri = pluginUri(lv2Product());
    static const LV2_Descriptor descriptor{uri.c_str(), instantiate, connectPort, activate,
                                           run,         deactivate,  cleanup,     extensionData};
    return &descriptor;
}
