/*
 * Makes the monophonic product the one the LV2 plug-in entry serves.
 */
#include "formats/lv2/Lv2Entry.h"
#include "products/mono/MonoProduct.h"

const quorvel::Product& quorvel::lv2::lv2Product() { return monoProduct(); }
