// A small host of LV2 user interfaces: an instance made with the features a
// host offers, a write function and a touch feature that record every call.
#pragma once

#include <lv2/ui/ui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosting/lv2/Lv2UiLibrary.h"

namespace lv2uitest {

using UiLibrary = hosting::Lv2UiLibrary;

struct PortWrite {
    std::uint32_t port, size, format;
    float value;  // the first float of the buffer, when it holds one
};

struct Touch {
    std::uint32_t port;
    bool grabbed;
};

// What the host offers: a parent window (0 for no ui:parent), and optionally
// ui:touch and ui:resize. ui:idleInterface is always declared.
struct Offer {
    unsigned long parent = 0;
    bool touch = true;
    bool resize = true;
};

class UiInstance {
public:
    UiInstance(const LV2UI_Descriptor& descriptor, const std::string& pluginUri, const Offer& offer);
    ~UiInstance();
    UiInstance(const UiInstance&) = delete;
    UiInstance& operator=(const UiInstance&) = delete;

    bool made() const { return handle != nullptr; }
    unsigned long widget() const { return reinterpret_cast<std::uintptr_t>(widgetPointer); }
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    void setControl(std::uint32_t port, float value) { portEvent(port, sizeof value, 0, &value); }
    // The idle interface's answer; -1 without an idle interface.
    int idle();
    void cleanup();

    std::vector<PortWrite> writes;
    std::vector<Touch> touches;
    int resizedWidth = 0, resizedHeight = 0;

private:
    static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                      const void* buffer);
    static void touch(LV2UI_Feature_Handle self, std::uint32_t port, bool grabbed);
    static int resize(LV2UI_Feature_Handle self, int width, int height);

    const LV2UI_Descriptor& descriptor;
    // Features a user interface may keep for its lifetime.
    LV2UI_Touch touchFeature{this, touch};
    LV2UI_Resize resizeFeature{this, resize};
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widgetPointer = nullptr;
};

}  // namespace lv2uitest
