// Control ports reach the sound as VST 2 parameters do: stored through the
// same store, clamped, values that are not finite ignored.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lv2/Renders.h"
#include "params/ParamIndex.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"

namespace {

using namespace lv2host;
using testhost::midi;

// Two overlapping notes, with one parameter set before the first.
testhost::Script phrase(int index, float value) {
    // Block sizes alternate 256 and 100, as renderScript cycles them, so cycle boundaries fall at
    // 256, 356, 612 and on; the parameter at frame 0 is set before the first cycle.
    return {{testhost::parameter(0, index, value), midi(0, 0x90, 57, 100), midi(3000, 0x90, 60, 90),
             midi(9000, 0x80, 57, 0), midi(9000, 0x80, 60, 0)},
            {256, 100},
            16000};
}

TEST(Lv2ControlPorts, ReachTheSoundAsVst2ParametersDo) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Out-of-range values still change the sound, being clamped into range; NaN and infinities are
    // ignored, leaving the default sound.
    const struct {
        int index;
        float value;
        bool changesSound;  // against the default value
    } cases[] = {
        {quorvel::param::Volume, 0.2f, true},       {quorvel::param::Volume, 2.0f, true},
        {quorvel::param::Volume, -1.0f, true},      {quorvel::param::Volume, kNan, false},
        {quorvel::param::Volume, kInfinity, false}, {quorvel::param::Cut, 0.9f, true},
        {quorvel::param::Cut, -kInfinity, false},
    };
    for (const quorvel::Product* product : {&quorvel::monoProduct(), &quorvel::polyProduct()}) {
        // The reference sets Volume to its own default, so it carries the same parameter event yet
        // keeps the default sound.
        const testhost::Rendered defaults =
            renderLv2(*product, 44100.0f,
                      phrase(quorvel::param::Volume, product->parameters[quorvel::param::Volume].defaultValue));
        // Without sound, every comparison below would hold or fail for nothing.
        ASSERT_GT(peak(defaults), 0.01f);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(product->name) + " parameter " + std::to_string(c.index) + " = " +
                         std::to_string(c.value));
            const testhost::Script script = phrase(c.index, c.value);
            const testhost::Rendered lv2 = renderLv2(*product, 44100.0f, script);
            // The same script through VST 2 must give the same bits.
            EXPECT_EQ(firstDifference(lv2, renderVst2(*product, 44100.0f, script)), -1);
            // Differs from the defaults exactly when the case says it should.
            EXPECT_EQ(firstDifference(lv2, defaults) != -1, c.changesSound);
        }
    }
}

}  // namespace
