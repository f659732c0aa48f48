/*
 * Gives the default lookup of parameters by name, and the range text messages show.
 */
#include "hosting/PluginProxy.h"

#include "hosting/HostError.h"

namespace hosting {

// An exact name match only; empty when none matches, several indices when names repeat.
std::vector<int> PluginProxy::parametersCalled(const std::string& name) {
    std::vector<int> matches;
    for (const ParameterInfo& parameter : parameters())
        if (parameter.name == name) matches.push_back(parameter.index);
    return matches;
}

std::string rangeText(const ParameterInfo& parameter) {
    return numberText(parameter.minimum) + " to " + numberText(parameter.maximum);
}

}  // namespace hosting
