// The library's one exported name, its factory and the descriptor of its product.
#include "formats/clap/ClapEntry.h"

#include <cstring>
#include <mutex>
#include <string>

#include "clap/Clap.h"
#include "formats/clap/ClapIdentity.h"
#include "formats/clap/ClapPlugin.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace quorvel::clapformat {

namespace {

// Strings that live as long as the library.
const std::string& productId() {
    static const std::string id = pluginId(clapProduct());
    return id;
}

const clap::PluginDescriptor* descriptor() {
    static const char* const kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};
    static const clap::PluginDescriptor kDescriptor{
        clap::kVersion,  productId().c_str(),       clapProduct().name, kVendorName, "", "", "",
        QUORVEL_VERSION, clapProduct().description, kFeatures};
    return &kDescriptor;
}

// The module handle the editor's window class is registered with (Windows).
void* thisModule() {
#if defined(_WIN32)
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&descriptor), &module);
    return module;
#else
    return nullptr;
#endif
}

std::uint32_t CLAP_CALL pluginCount(const clap::PluginFactory*) { return 1; }

const clap::PluginDescriptor* CLAP_CALL pluginDescriptor(const clap::PluginFactory*, std::uint32_t index) {
    return index == 0 ? descriptor() : nullptr;
}

const clap::Plugin* CLAP_CALL createPlugin(const clap::PluginFactory*, const clap::Host* host, const char* id) {
    if (host == nullptr || id == nullptr || productId() != id || !clap::compatible(host->clapVersion)) return nullptr;
    return ClapPlugin::create(clapProduct(), descriptor(), host, thisModule());
}

const clap::PluginFactory kFactory{pluginCount, pluginDescriptor, createPlugin};

// Hosts and wrappers may call init and deinit unpaired: only the first and the last count.
std::mutex initLock;
int initCount = 0;

bool CLAP_CALL entryInit(const char*) {
    const std::lock_guard<std::mutex> lock(initLock);
    ++initCount;
    return true;
}

void CLAP_CALL entryDeinit() {
    const std::lock_guard<std::mutex> lock(initLock);
    if (initCount > 0) --initCount;
}

const void* CLAP_CALL entryFactory(const char* id) {
    return id != nullptr && std::strcmp(id, clap::kPluginFactoryId) == 0 ? &kFactory : nullptr;
}

}  // namespace

}  // namespace quorvel::clapformat

CLAP_EXPORT const clap::PluginEntry clap_entry{clap::kVersion, quorvel::clapformat::entryInit,
                                               quorvel::clapformat::entryDeinit, quorvel::clapformat::entryFactory};
