// What the CLAP edition publishes and can never change: each product's id.
#pragma once

#include <string>

#include "instrument/Product.h"

namespace quorvel::clapformat {

// A product's plug-in id is kIdPrefix + its name ("studio.fen-marlowbus.QuorvelMono").
constexpr char kIdPrefix[] = "studio.fen-marlowbus.";

inline std::string pluginId(const Product& product) { return std::string(kIdPrefix) + product.name; }

}  // namespace quorvel::clapformat
