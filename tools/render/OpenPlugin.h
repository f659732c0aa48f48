// The plug-in argument of a render: an LV2 bundle folder, an LV2 plug-in URI,
// or else a VST 2 library.
#pragma once

#include <memory>
#include <string>

#include "Instrument.h"

namespace render {

enum class PluginKind { Vst2, Lv2Bundle, Lv2Uri };

// A folder holding manifest.ttl, or a path ending in ".lv2", is a bundle; a
// name that is no file or folder but starts with a scheme ("http:", "urn:")
// is a URI; anything else a VST 2 library.
PluginKind pluginKind(const std::string& argument);

// Only the form: a scheme of two letters or more, a colon and more.
bool looksLikeUri(const std::string& text);

// Loaded and ready to start; throws RenderError for what cannot be hosted.
std::unique_ptr<Instrument> openPlugin(const std::string& argument);

}  // namespace render
