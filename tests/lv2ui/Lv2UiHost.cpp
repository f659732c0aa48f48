/*
 * Implements the test host of a user interface. The constructor offers the idle-interface
 * declaration plus, as the Offer says, the parent window, touch and resize, then instantiates the
 * descriptor with a static write callback whose controller is this instance. Writes, touches and
 * resizes come back through static functions that cast the controller or feature handle to the
 * instance and record the call. portEvent, idle and cleanup act only while a handle exists, and
 * cleanup nulls it, so the destructor's call after an explicit cleanup does nothing.
 */
#include "lv2ui/Lv2UiHost.h"

#include <cstring>

namespace lv2uitest {

UiInstance::UiInstance(const LV2UI_Descriptor& descriptor, const std::string& pluginUri, const Offer& offer)
    : descriptor(descriptor) {
    // The window id travels as the feature's data pointer, cast through uintptr_t.
    const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(offer.parent))};
    const LV2_Feature idleInterface{LV2_UI__idleInterface, nullptr};
    const LV2_Feature touching{LV2_UI__touch, &touchFeature};
    const LV2_Feature resizing{LV2_UI__resize, &resizeFeature};
    // The array is null-terminated as LV2 requires; these feature structs are locals, alive only
    // during instantiate, unlike the touch and resize members.
    std::vector<const LV2_Feature*> features{&idleInterface};
    if (offer.parent != 0) features.push_back(&parent);
    if (offer.touch) features.push_back(&touching);
    if (offer.resize) features.push_back(&resizing);
    features.push_back(nullptr);
    handle = descriptor.instantiate(&descriptor, pluginUri.c_str(), "/nowhere/", write, this, &widgetPointer,
                                    features.data());
}

UiInstance::~UiInstance() { cleanup(); }

void UiInstance::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    if (handle != nullptr && descriptor.port_event != nullptr)
        descriptor.port_event(handle, port, size, format, buffer);
}

int UiInstance::idle() {
    const auto* idling =
        descriptor.extension_data != nullptr
            ? static_cast<const LV2UI_Idle_Interface*>(descriptor.extension_data(LV2_UI__idleInterface))
            : nullptr;
    // -1 covers both a failed instantiation and a descriptor without the idle interface.
    if (handle == nullptr || idling == nullptr) return -1;
    return idling->idle(handle);
}

void UiInstance::cleanup() {
    if (handle != nullptr) descriptor.cleanup(handle);
    handle = nullptr;
}

void UiInstance::write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                       const void* buffer) {
    PortWrite written{port, size, format, 0.0f};
    // Only the first float is copied, and only when the buffer holds at least that many bytes;
    // otherwise value stays 0.
    if (buffer != nullptr && size >= sizeof(float)) std::memcpy(&written.value, buffer, sizeof(float));
    // The controller is the this pointer passed to instantiate, so writes land on the instance
    // that made the UI.
    static_cast<UiInstance*>(controller)->writes.push_back(written);
}

void UiInstance::touch(LV2UI_Feature_Handle self, std::uint32_t port, bool grabbed) {
    static_cast<UiInstance*>(self)->touches.push_back({port, grabbed});
}

int UiInstance::resize(LV2UI_Feature_Handle self, int width, int height) {
    auto* instance = static_cast<UiInstance*>(self);
    instance->resizedWidth = width;
    instance->resizedHeight = height;
    return 0;
}

}  // namespace lv2uitest
