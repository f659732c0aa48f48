// A plug-in as a user names it: a CLAP file, an LV2 bundle folder, an LV2
// plug-in URI, or else a VST 2 library.
#pragma once

#include <memory>
#include <string>

#include "hosting/HostOptions.h"
#include "hosting/PluginProxy.h"

namespace hosting {

enum class PluginKind { Vst2, Lv2Bundle, Lv2Uri, Clap };

// A path ending in ".clap" is a CLAP file. A folder holding manifest.ttl, or a
// path ending in ".lv2", is a bundle; a
// name that is no file or folder but starts with a scheme ("http:", "urn:")
// is a URI; anything else a VST 2 library.
PluginKind pluginKind(const std::string& argument);

// Only the form: a scheme of two letters or more, a colon and more.
bool looksLikeUri(const std::string& text);

// Loaded and ready to start; throws HostError for what cannot be hosted.
std::unique_ptr<PluginProxy> openPlugin(const std::string& argument, const HostOptions& options = {});

}  // namespace hosting
