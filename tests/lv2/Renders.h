// Whole renders through either format, each from a freshly loaded library so
// both start their voices' random generator from its seed.
#pragma once

#include <functional>

#include "lv2/Lv2TestHost.h"

namespace lv2host {

testhost::Rendered renderVst2(const quorvel::Product& product, float sampleRate, const testhost::Script& script);

// setUp runs on the new instance before the first cycle.
testhost::Rendered renderLv2(const quorvel::Product& product, float sampleRate, const testhost::Script& script,
                             const std::function<void(Lv2Instance&)>& setUp = {});

}  // namespace lv2host
