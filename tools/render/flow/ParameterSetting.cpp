/*
 * Resolves "--set" texts and parameter keys to a plug-in parameter index. A key of digits alone is
 * an index; any other key is looked up by name through the plug-in. Messages use ParameterWords to
 * speak the caller's syntax, whether command line or batch job. valueFault checks a value against
 * the parameter's reported range and is shared with other callers.
 */
#include "flow/ParameterSetting.h"

#include <cmath>
#include <cstdlib>

#include "hosting/PluginProxy.h"
#include "process/RenderError.h"

namespace render {

namespace {

bool isIndex(const std::string& text) {
    // At most nine digits, so atoi always fits in an int and is never negative.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10;
}

}  // namespace

ParameterSetting resolveSetting(hosting::PluginProxy& instrument, const std::string& text, Speaker speaker) {
    // The last '=' splits the text, so a name may contain '=' but a value may not.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw RenderError("'" + text + "' is not NAME=VALUE or INDEX=VALUE");
    const std::string key = text.substr(0, equals);
    const std::string valueText = text.substr(equals + 1);

    char* end = nullptr;
    // "inf" parses here; valueFault then refuses it as outside the range.
    const float value = std::strtof(valueText.c_str(), &end);
    if (end == valueText.c_str() || *end != '\0' || std::isnan(value))
        throw RenderError("'" + valueText + "' is not a number (in '" + text + "')");

    const bool job = speaker == Speaker::Job;
    const ParameterWords words{[&](int index) {
                                   return job ? "\"set\": {\"" + std::to_string(index) + "\": " + valueText + "}"
                                              : "--set " + std::to_string(index) + "=" + valueText;
                               },
                               job ? "quorvel-render --info PLUGIN" : "--info"};
    const int index = resolveParameter(instrument, key, words);
    // Every setting goes through this range check, including an index given directly.
    const std::string fault = valueFault(instrument.parameters()[static_cast<std::size_t>(index)], value);
    if (!fault.empty())
        throw RenderError(job ? "\"set\": {\"" + key + "\": " + valueText + "}: " + fault
                              : "'" + text + "' sets " + numberText(value) + "; " + fault);
    return ParameterSetting{index, value};
}

std::string valueFault(const hosting::ParameterInfo& parameter, double value) {
    if (std::isnan(value)) return "it is not a number";
    // A non-finite value fails even against an unbounded range.
    if (std::isfinite(value) && value >= parameter.minimum && value <= parameter.maximum) return {};
    return (parameter.symbol.empty() ? "a parameter" : "'" + parameter.symbol + "'") + " takes a value from " +
           hosting::rangeText(parameter);
}

int resolveParameter(hosting::PluginProxy& instrument, const std::string& key, const ParameterWords& words) {
    if (isIndex(key)) {
        const int index = std::atoi(key.c_str());
        // isIndex already rules out negative values, so only the upper bound is checked.
        if (index >= instrument.parameterCount())
            throw RenderError("parameter index " + key + " is out of range (the plug-in has " +
                              std::to_string(instrument.parameterCount()) + ")");
        return index;
    }
    const std::vector<int> matches = instrument.parametersCalled(key);
    if (matches.empty()) throw RenderError("unknown parameter '" + key + "' (" + words.listing + " lists them)");
    // All matching indices are listed, and the first one is shown in index form as an example.
    if (matches.size() > 1) {
        std::string indices;
        for (int index : matches) indices += (indices.empty() ? "" : ", ") + std::to_string(index);
        throw RenderError("several parameters are called '" + key + "' (indices " + indices +
                          "); name one by index, as in " + words.byIndex(matches[0]));
    }
    return matches[0];
}

}  // namespace render
