/*
 * Declares the accessor for the monophonic product's one shared Product.
 */
#pragma once

#include "instrument/Product.h"

namespace quorvel {

const Product& monoProduct();

}  // namespace quorvel
