/*
 * Makes the monophonic product the one the CLAP entry point serves.
 */
#include "formats/clap/ClapEntry.h"
#include "products/mono/MonoProduct.h"

const quorvel::Product& quorvel::clapformat::clapProduct() { return monoProduct(); }
