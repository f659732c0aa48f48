/*
 * Makes the polyphonic product the one the LV2 user-interface library shows.
 */
#include "formats/lv2/Lv2UiEntry.h"
#include "products/poly/PolyProduct.h"

namespace quorvel::lv2 {

const Product& uiProduct() { return polyProduct(); }

}  // namespace quorvel::lv2
