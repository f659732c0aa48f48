/*
 * Declares the accessor for the polyphonic product's one shared Product.
 */
#pragma once

#include "instrument/Product.h"

namespace quorvel {

const Product& polyProduct();

}  // namespace quorvel
