// What the host gives an LV2 plug-in: URIDs, its options (block lengths and
// sample rate), the promise of bounded block lengths, and a worker.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosting/lv2/Lv2UridMap.h"
#include "hosting/lv2/Lv2Worker.h"

namespace hosting {

class Lv2HostFeatures {
public:
    // Blocks of 1 to maxFrames frames, usually maxFrames.
    Lv2HostFeatures(Lv2UridMap& urids, double sampleRate, int maxFrames);
    Lv2HostFeatures(const Lv2HostFeatures&) = delete;
    Lv2HostFeatures& operator=(const Lv2HostFeatures&) = delete;

    // Null-terminated, for instantiate.
    const LV2_Feature* const* list() const { return features.data(); }
    // The options given, ending with an empty one.
    const LV2_Options_Option* givenOptions() const { return options; }
    // The instance's, once it is made.
    Lv2Worker& worker() { return jobs; }

    // A required feature the host meets: one it gives, or a promise it keeps anyway.
    static bool meets(const std::string& feature);
    static bool gives(const std::string& option);

private:
    std::int32_t minBlock = 1, maxBlock, nominalBlock;
    float rate;
    LV2_Options_Option options[5];
    LV2_Feature optionsFeature, boundedFeature;
    Lv2Worker jobs;
    std::vector<const LV2_Feature*> features;
};

}  // namespace hosting
