// The user-interface library's one exported name: its product's descriptor.
#include "formats/lv2/Lv2UiEntry.h"

#include <cstring>
#include <new>
#include <string>

#include "formats/lv2/Lv2Identity.h"
#include "formats/lv2/Lv2Ui.h"

using quorvel::lv2::Lv2Ui;

namespace {

// Built on first use and kept: the prefix followed by the product name, the only plug-in this UI
// accepts.
const std::string& pluginUri() {
    static const std::string uri = std::string(quorvel::lv2::kUriPrefix) + quorvel::lv2::uiProduct().name;
    return uri;
}

// A user interface for another plug-in would write to ports it does not know.
LV2UI_Handle instantiate(const LV2UI_Descriptor* /*descriptor*/, const char* plugin, const char* /*bundlePath*/,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    // The widget slot must exist because the window handle is written there; a null plugin URI is
    // let through, and only a different URI is refused.
    if (widget == nullptr || (plugin != nullptr && pluginUri() != plugin)) return nullptr;
    try {
        std::unique_ptr<Lv2Ui> ui = Lv2Ui::open(quorvel::lv2::uiProduct(), write, controller, features);
        if (ui == nullptr) return nullptr;
        *widget = ui->widget();
        // Ownership passes to the host, which returns the handle through cleanup.
        return ui.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle ui) { delete static_cast<Lv2Ui*>(ui); }

void portEvent(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    static_cast<Lv2Ui*>(ui)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle ui) { return static_cast<Lv2Ui*>(ui)->idle(); }

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    // Only the idle interface is offered; any other URI gets null.
    return uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    // Static, so the c_str pointer in the descriptor stays valid for the library's lifetime.
    static const std::string uri = pluginUri() + quorvel::lv2::kUiSuffix;
    static const LV2UI_Descriptor descriptor{uri.c_str(), instantiate, cleanup, portEvent, extensionData};
    // One UI per library, so only index 0 has a descriptor.
    return index == 0 ? &descriptor : nullptr;
}
