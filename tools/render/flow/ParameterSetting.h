// "--set NAME=VALUE" and "--set INDEX=VALUE", resolved against the names the
// plug-in reports.
#pragma once

#include <functional>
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

// Whose words messages use: the command line's options, or a batch job's keys.
enum class Speaker { CommandLine, Job };

// Throws RenderError for an unknown or ambiguous name, an index out of range
// or a value that is not a number within the parameter's range.
ParameterSetting resolveSetting(hosting::PluginProxy& instrument, const std::string& text,
                                Speaker speaker = Speaker::CommandLine);

// How messages put a parameter in the caller's words: one named by index
// ("--set 6=0.5", "plugin[6]") and where the names are listed ("--info").
struct ParameterWords {
    std::function<std::string(int index)> byIndex;
    std::string listing;
};

// The index of a parameter given by name or index; throws RenderError for an
// unknown or ambiguous name or an index out of range.
int resolveParameter(hosting::PluginProxy& instrument, const std::string& key, const ParameterWords& words);

// Empty when the value lies in the parameter's range, else why it does not
// ("'level' takes a value from 0 to 1").
std::string valueFault(const hosting::ParameterInfo& parameter, double value);

}  // namespace render
