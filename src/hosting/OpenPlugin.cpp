/*
 * Sorts the argument a user names into a plug-in format and builds the matching proxy. pluginKind
 * decides by suffix first, then by what the file system holds, and only then by the text's form.
 * openPlugin uses that kind to pick between ClapProxy, Vst2Proxy and Lv2Proxy, refusing a plug-in
 * id for anything but a CLAP file.
 */
#include "hosting/OpenPlugin.h"

#include <sys/stat.h>

#include <cctype>

#include "hosting/clap/ClapProxy.h"
#include "hosting/vst2/Vst2Proxy.h"
#include "hosting/HostError.h"

#if !defined(_WIN32)
#include "hosting/lv2/Lv2Proxy.h"
#endif

namespace hosting {

namespace {

// False when stat fails, so a missing path is no folder.
bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Any kind of entry counts, file or folder alike.
bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// An empty end always matches; a text shorter than end never does.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool looksLikeUri(const std::string& text) {
    const std::size_t colon = text.find(':');
    // The scheme needs two characters or more before the colon, so a drive letter such as "C:"
    // fails, and something must follow the colon: "ab:" fails, "urn:x" passes.
    if (colon == std::string::npos || colon < 2 || colon + 1 == text.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

PluginKind pluginKind(const std::string& argument) {
    if (endsWith(argument, ".clap")) return PluginKind::Clap;
    if ((isFolder(argument) && exists(argument + "/manifest.ttl")) || endsWith(argument, ".lv2") ||
        endsWith(argument, ".lv2/"))
        return PluginKind::Lv2Bundle;
    if (!exists(argument) && looksLikeUri(argument)) return PluginKind::Lv2Uri;
    return PluginKind::Vst2;
}

std::unique_ptr<PluginProxy> openPlugin(const std::string& argument, const HostOptions& options) {
    const PluginKind kind = pluginKind(argument);
    if (kind == PluginKind::Clap) return std::make_unique<ClapProxy>(argument, options);
    // A plug-in id is refused for every format but CLAP, before any library is loaded.
    if (!options.pluginId.empty())
        throw HostError(options.pluginIdOption + " chooses a plug-in in a CLAP file (.clap); '" + argument +
                        "' is none");
    if (kind == PluginKind::Vst2) return std::make_unique<Vst2Proxy>(argument, options);
#if defined(_WIN32)
    // On Windows both LV2 kinds end here, with NotHostable.
    throw NotHostable("'" + argument + "' is an LV2 plug-in; this Windows build hosts VST 2 and CLAP plug-ins only");
#else
    return std::make_unique<Lv2Proxy>(argument, kind == PluginKind::Lv2Bundle, options);
#endif
}

}  // namespace hosting
