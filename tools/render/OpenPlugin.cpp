/*
 * Decides from the command-line argument alone which plug-in format to host, and builds the
 * matching Instrument. pluginKind checks, in order, a .clap suffix, then an LV2 bundle folder or
 * suffix, then a URI-shaped name that is no existing path, and falls back to VST 2. openPlugin
 * then builds the instrument and refuses combinations that the options or the build cannot serve.
 */
#include "OpenPlugin.h"

#include <sys/stat.h>

#include <cctype>

#include "ClapInstrument.h"
#include "Plugin.h"
#include "RenderError.h"

#if !defined(_WIN32)
#include "Lv2Instrument.h"
#endif

namespace render {

namespace {

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// A colon at index 1 fails the two-letter minimum, so a Windows path such as "C:\synth.dll" is not
// taken for a URI; "urn:x" passes, and "urn:" does not.
bool looksLikeUri(const std::string& text) {
    const std::size_t colon = text.find(':');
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
    // An existing file or folder is never read as a URI, whatever its form.
    if (!exists(argument) && looksLikeUri(argument)) return PluginKind::Lv2Uri;
    return PluginKind::Vst2;
}

std::unique_ptr<Instrument> openPlugin(const std::string& argument, const std::string& pluginId) {
    const PluginKind kind = pluginKind(argument);
    if (kind == PluginKind::Clap) return std::make_unique<ClapInstrument>(argument, pluginId);
    if (!pluginId.empty())
        throw RenderError("--plugin-id chooses a plug-in in a CLAP file (.clap); '" + argument + "' is none");
    if (kind == PluginKind::Vst2) return std::make_unique<Plugin>(argument);
#if defined(_WIN32)
    throw RenderError("'" + argument + "' is an LV2 plug-in; this Windows build hosts VST 2 and CLAP plug-ins only");
#else
    return std::make_unique<Lv2Instrument>(argument, kind == PluginKind::Lv2Bundle);
#endif
}

}  // namespace render
