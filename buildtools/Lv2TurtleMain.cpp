// Build time: writes a product's manifest.ttl and <Product>.ttl into its bundle folder.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "formats/lv2/Lv2Turtle.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"

namespace {

// The file is opened with truncation, so a rerun replaces any earlier text. The stream is checked
// only after close(), so a failure while flushing buffered text is reported as well.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PRODUCT BUNDLE_FOLDER\n", argv[0]);
        return 2;
    }
    const Product* product = nullptr;
    // Names must match exactly. An unknown name exits with status 2, the same as a wrong argument
    // count.
    for (const Product* candidate : {&monoProduct(), &polyProduct()})
        if (std::strcmp(candidate->name, argv[1]) == 0) product = candidate;
    if (product == nullptr) {
        std::fprintf(stderr, "no product named %s\n", argv[1]);
        return 2;
    }
    const std::string folder = argv[2];
    const lv2::Version version{QUORVEL_LV2_MINOR_VERSION, QUORVEL_LV2_MICRO_VERSION};
    // Because of the &&, a failed manifest stops the plug-in's own file from being written. Either
    // write failure gives status 1, which is distinct from the usage status 2.
    const bool written = writeFile(folder + "/manifest.ttl", lv2::manifestTurtle(*product)) &&
                         writeFile(folder + "/" + product->name + ".ttl", lv2::pluginTurtle(*product, version));
    return written ? 0 : 1;
}
