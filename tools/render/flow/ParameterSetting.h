// "--set NAME=VALUE" and "--set INDEX=VALUE", resolved against the names the
// plug-in reports.
#pragma once

#include <string>
#include <vector>

namespace hosting {
class PluginProxy;
struct ParameterInfo;
}  // namespace hosting

namespace render {

struct ParameterSetting {
    int index;
    float value;
};

// Throws RenderError for an unknown or ambiguous name, an index out of range
// or a value that is not a number within the parameter's range.
ParameterSetting resolveSetting(hosting::PluginProxy& instrument, const std::string& text);

// The index of a parameter given by name or index; for an ambiguous name the
// message shows the option ("--set") written with an index and the rest after "=".
int resolveParameter(hosting::PluginProxy& instrument, const std::string& key, const std::string& option,
                     const std::string& rest);


}  // namespace render
