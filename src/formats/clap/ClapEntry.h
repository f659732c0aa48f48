// The product a CLAP library holds: each product's library defines it.
#pragma once

#include "instrument/Product.h"

namespace quorvel::clapformat {

const Product& clapProduct();

}  // namespace quorvel::clapformat
