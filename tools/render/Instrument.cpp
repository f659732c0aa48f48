/*
 * Finds parameters by exact name: parametersCalled returns every matching index from parameters()
 * in that order, none when no name matches and several when names repeat.
 */
#include "Instrument.h"

namespace render {

std::vector<int> Instrument::parametersCalled(const std::string& name) {
    std::vector<int> matches;
    for (const ParameterInfo& parameter : parameters())
        if (parameter.name == name) matches.push_back(parameter.index);
    return matches;
}

}  // namespace render
