/*
 * Renders a script through VST 2 with renderFresh, or through LV2 by loading the product's
 * library, making an instance at the sample rate, running setUp if given, then rendering.
 */
#include "lv2/Renders.h"

namespace lv2host {

testhost::Rendered renderVst2(const quorvel::Product& product, float sampleRate, const testhost::Script& script) {
    return testhost::renderFresh(product.name, sampleRate, script);
}

testhost::Rendered renderLv2(const quorvel::Product& product, float sampleRate, const testhost::Script& script,
                             const std::function<void(Lv2Instance&)>& setUp) {
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, sampleRate);
    if (setUp) setUp(instance);
    return renderScript(instance, script);
}

}  // namespace lv2host
