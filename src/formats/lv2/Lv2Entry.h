#pragma once

#include "instrument/Product.h"

namespace quorvel::lv2 {

// Each LV2 plug-in library defines this: the one product it holds.
const Product& lv2Product();

}  // namespace quorvel::lv2
