// The LV2 plug-ins render the VST 2 plug-ins' bits for the same events,
// cycles and values, on every voice path the processor runs.
#include <gtest/gtest.h>

#include "golden/GoldenScripts.h"
#include "lv2/Renders.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"
#include "support/VoicePathChoice.h"

namespace {

using namespace lv2host;

// Parameterized by a voice path name; TearDown sets the path back to "widest" so the choice made
// here does not reach later tests.
class Lv2BitIdentity : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { testhost::setVoicePath("widest"); }
};

TEST_P(Lv2BitIdentity, GoldenScriptsRenderAsThroughVst2) {
    // Set before both renders, so VST 2 and LV2 run on the same path.
    testhost::setVoicePath(GetParam());
    const struct {
        const quorvel::Product& product;
        const testhost::Script& script;
    } cases[] = {{quorvel::monoProduct(), golden::monoScript()}, {quorvel::polyProduct(), golden::polyScript()}};
    for (const auto& c : cases) {
        // Each sample rate listed with the golden checksums, the script the same at every rate.
        for (const golden::GoldenChecksum& rate : golden::kChecksums) {
            SCOPED_TRACE(std::string(c.product.name) + " at " + std::to_string(rate.sampleRate) + " Hz");
            const testhost::Rendered vst2 = renderVst2(c.product, rate.sampleRate, c.script);
            const testhost::Rendered lv2 = renderLv2(c.product, rate.sampleRate, c.script);
            EXPECT_GT(peak(lv2), 0.01f);
            // Bit identity: no frame may differ.
            EXPECT_EQ(firstDifference(lv2, vst2), -1);
        }
    }
}

// One test per path that runnablePaths lists.
INSTANTIATE_TEST_SUITE_P(Paths, Lv2BitIdentity, ::testing::ValuesIn(testhost::runnablePaths()));

}  // namespace
