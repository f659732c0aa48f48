/*
 * Turns a --set argument into a parameter index and a value for a Plugin. resolveSetting splits
 * and checks the text, then resolveParameter maps the key to an index, by number or by a parameter
 * name that must be unique. Both throw RenderError with a usable hint whenever they cannot.
 */
#include "ParameterSetting.h"

#include <cmath>
#include <cstdlib>

#include "Plugin.h"
#include "RenderError.h"

namespace render {

namespace {

// Fewer than ten digits keep atoi within int; "007" counts as index 7.
bool isIndex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10;
}

}  // namespace

ParameterSetting resolveSetting(Plugin& plugin, const std::string& text) {
    // The last '=' splits the text, so a name may itself hold '=': "a=b=0.5" sets the parameter
    // "a=b".
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw RenderError("'" + text + "' is not NAME=VALUE or INDEX=VALUE");
    const std::string key = text.substr(0, equals);
    const std::string valueText = text.substr(equals + 1);

    char* end = nullptr;
    const float value = std::strtof(valueText.c_str(), &end);
    // The whole value must parse, and NaN is refused here; infinities then fail the negated range
    // test below.
    if (end == valueText.c_str() || *end != '\0' || std::isnan(value))
        throw RenderError("'" + valueText + "' is not a number (in '" + text + "')");
    if (!(value >= 0.0f && value <= 1.0f))
        throw RenderError("'" + text + "' sets " + numberText(value) + "; a parameter takes a value from 0 to 1");

    return ParameterSetting{resolveParameter(plugin, key, "--set", valueText), value};
}

int resolveParameter(Plugin& plugin, const std::string& key, const std::string& option, const std::string& rest) {
    if (isIndex(key)) {
        const int index = std::atoi(key.c_str());
        if (index >= plugin.parameterCount())
            throw RenderError("parameter index " + key + " is out of range (the plug-in has " +
                              std::to_string(plugin.parameterCount()) + ")");
        return index;
    }
    std::vector<int> matches;
    for (const ParameterInfo& parameter : plugin.parameters())
        if (parameter.name == key) matches.push_back(parameter.index);
    if (matches.empty()) throw RenderError("unknown parameter '" + key + "' (--info lists them)");
    // Duplicate names are refused rather than picking one; option and rest only rebuild the hint,
    // as in "--set 3=0.5" when index 3 is the first match.
    if (matches.size() > 1) {
        std::string indices;
        for (int index : matches) indices += (indices.empty() ? "" : ", ") + std::to_string(index);
        throw RenderError("several parameters are called '" + key + "' (indices " + indices + "); name one by index, as in " +
                          option + " " + std::to_string(matches[0]) + "=" + rest);
    }
    return matches[0];
}

}  // namespace render
