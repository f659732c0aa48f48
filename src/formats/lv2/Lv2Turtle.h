// The Turtle of a product's bundle, written from its parameter table, so a
// parameter is described in one place only.
#pragma once

#include <string>
#include <vector>

#include "instrument/Product.h"

namespace quorvel::lv2 {

struct Version {
    int minor;
    int micro;
};

// One valid, unique LV2 symbol per parameter, in the table's order, derived from
// its name; none is a symbol of the MIDI input or the outputs.
std::vector<std::string> parameterSymbols(const ParameterTable& parameters);

// The bundle's manifest: the plug-in, its binary and description, and the user interface.
std::string manifestTurtle(const Product& product);
// The plug-in's description: identity, features, ports.
std::string pluginTurtle(const Product& product, Version version);

}  // namespace quorvel::lv2
