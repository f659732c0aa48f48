// An LV2 user interface's library, loaded with dlopen, and its descriptors.
#pragma once

#include <lv2/ui/ui.h>

#include <cstdint>
#include <string>

namespace hosting {

class Lv2UiLibrary {
public:
    explicit Lv2UiLibrary(const std::string& path);
    ~Lv2UiLibrary();
    Lv2UiLibrary(const Lv2UiLibrary&) = delete;
    Lv2UiLibrary& operator=(const Lv2UiLibrary&) = delete;

    // Null when the library or its entry is missing (see error()).
    const LV2UI_Descriptor* descriptor(std::uint32_t index) const;
    // The one for a user interface's URI; null when the library lists none.
    const LV2UI_Descriptor* descriptorFor(const std::string& uri) const;
    const std::string& error() const { return failure; }

private:
    void* handle;
    LV2UI_DescriptorFunction entry = nullptr;
    std::string failure;
};

}  // namespace hosting
