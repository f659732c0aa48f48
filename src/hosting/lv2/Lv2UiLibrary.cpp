/*
 * Loads a user interface's shared library with dlopen and looks up its lv2ui_descriptor entry. A
 * failure at either step is kept as text for error() instead of being thrown, and lookups then
 * return null.
 */
#include "hosting/lv2/Lv2UiLibrary.h"

#include <dlfcn.h>

namespace hosting {

Lv2UiLibrary::Lv2UiLibrary(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle == nullptr) {
        failure = dlerror();
        return;
    }
    entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(handle, "lv2ui_descriptor"));
    if (entry == nullptr) failure = path + " exports no lv2ui_descriptor";
}

Lv2UiLibrary::~Lv2UiLibrary() {
    if (handle != nullptr) dlclose(handle);
}

const LV2UI_Descriptor* Lv2UiLibrary::descriptor(std::uint32_t index) const {
    return entry != nullptr ? entry(index) : nullptr;
}

const LV2UI_Descriptor* Lv2UiLibrary::descriptorFor(const std::string& uri) const {
    // Bounded, for a library whose list has no end.
    for (std::uint32_t index = 0; index < 10000; ++index) {
        const LV2UI_Descriptor* found = descriptor(index);
        if (found == nullptr) return nullptr;
        if (found->URI != nullptr && uri == found->URI) return found;
    }
    return nullptr;
}

}  // namespace hosting
