/*
 * Makes the polyphonic product the one the CLAP entry point serves.
 */
#include "formats/clap/ClapEntry.h"
#include "products/poly/PolyProduct.h"

const quorvel::Product& quorvel::clapformat::clapProduct() { return polyProduct(); }
