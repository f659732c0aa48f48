/*
 * Makes the monophonic product the one the LV2 user-interface library shows.
 */
#include "formats/lv2/Lv2UiEntry.h"
#include "products/mono/MonoProduct.h"

namespace quorvel::lv2 {

const Product& uiProduct() { return monoProduct(); }

}  // namespace quorvel::lv2
