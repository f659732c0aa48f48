#pragma once

#include "instrument/Product.h"

namespace quorvel::lv2 {

// Each user-interface library defines this: the product its panel shows.
const Product& uiProduct();

}  // namespace quorvel::lv2
