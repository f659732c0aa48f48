#include "lv2/Renders.h"

#include <stdexcept>

#include "support/RecordingHost.h"

namespace lv2host {

testhost::Rendered renderVst2(const quorvel::Product& product, float sampleRate, const testhost::Script& script) {
    vst2::PluginLibrary library(testhost::pluginFile(product.name));
    if (!library.isLoaded()) throw std::runtime_error(library.error());
    testhost::RecordingHost host;
    testhost::Instance instance(library, host);
    return testhost::renderScript(instance, sampleRate, script);
}

testhost::Rendered renderLv2(const quorvel::Product& product, float sampleRate, const testhost::Script& script,
                             const std::function<void(Lv2Instance&)>& setUp) {
    const Lv2Library library(product.name);
    Lv2Instance instance(library, product, sampleRate);
    if (setUp) setUp(instance);
    return renderScript(instance, script);
}

}  // namespace lv2host
