// Plug-in state as a standard program preset file (.fxp): an opaque chunk
// for plug-ins that keep their state in chunks, else the parameter values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hosting/PresetState.h"
#include "hosting/vst2/HostedPlugin.h"

namespace render {

// Larger preset files are refused unread: a plug-in's state may hold
// samples, but a file past this is no preset.
constexpr std::size_t kMaxPresetBytes = hosting::kMostStateBytes;

// Throws RenderError when the file is unreadable, too large, malformed, or made for
// another plug-in (different identifier or parameter count).
void loadPreset(hosting::PresetState& plugin, const std::string& path);
// The same for the file's bytes; path only names it in messages.
void applyPreset(hosting::PresetState& plugin, const std::vector<unsigned char>& bytes, const std::string& path);
void applyPreset(vst2::HostedPlugin& instance, const std::vector<unsigned char>& bytes, const std::string& path);
void savePreset(hosting::PresetState& plugin, const std::string& path);
// The bytes savePreset writes.
std::vector<unsigned char> presetBytes(hosting::PresetState& plugin);

}  // namespace render
