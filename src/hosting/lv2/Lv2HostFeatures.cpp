/*
 * Builds the features and options handed to lilv_plugin_instantiate, and answers whether a
 * plug-in's required features and options can be met. The options point at this object's own
 * fields, so the object cannot be copied and must outlive any instance made with its list. meets
 * and gives check against fixed URI lists, and kOptions serves both for building the options and
 * for gives.
 */
#include "hosting/lv2/Lv2HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <algorithm>
#include <iterator>

namespace hosting {

namespace {

// The order matches options[0] to options[3] in the constructor, and gives accepts exactly these
// four.
const char* const kOptions[] = {LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength,
                                LV2_BUF_SIZE__nominalBlockLength, LV2_PARAMETERS__sampleRate};

bool among(const char* const* first, const char* const* last, const std::string& uri) {
    return std::any_of(first, last, [&](const char* known) { return uri == known; });
}

}  // namespace

Lv2HostFeatures::Lv2HostFeatures(Lv2UridMap& urids, double sampleRate, int maxFrames)
    : maxBlock(maxFrames), nominalBlock(maxFrames), rate(static_cast<float>(sampleRate)) {
    const LV2_URID intType = urids.map(LV2_ATOM__Int), floatType = urids.map(LV2_ATOM__Float);
    // Each option is instance-scoped with subject 0 and points at a member, so its value stays
    // valid as long as this object does.
    const auto option = [&](const char* key, std::uint32_t size, LV2_URID type, const void* value) {
        return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids.map(key), size, type, value};
    };
    options[0] = option(kOptions[0], sizeof minBlock, intType, &minBlock);
    options[1] = option(kOptions[1], sizeof maxBlock, intType, &maxBlock);
    options[2] = option(kOptions[2], sizeof nominalBlock, intType, &nominalBlock);
    options[3] = option(kOptions[3], sizeof rate, floatType, &rate);
    // The all-zero entry ends the array for the plug-in.
    options[4] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    optionsFeature = LV2_Feature{LV2_OPTIONS__options, options};
    // Bounded block length is a promise only and carries no data.
    boundedFeature = LV2_Feature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The trailing null ends the list, as instantiate expects.
    features = {urids.mapFeature(), urids.unmapFeature(), &optionsFeature, &boundedFeature, jobs.feature(), nullptr};
}

bool Lv2HostFeatures::meets(const std::string& feature) {
    static const char* const kMet[] = {LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options,
                                       LV2_BUF_SIZE__boundedBlockLength, LV2_WORKER__schedule,
                                       // Properties some plug-ins list as features: every buffer here is its
                                       // own, and a render has no deadline to miss.
                                       LV2_CORE__inPlaceBroken, LV2_CORE__hardRTCapable};
    return among(std::begin(kMet), std::end(kMet), feature);
}

bool Lv2HostFeatures::gives(const std::string& option) {
    return among(std::begin(kOptions), std::end(kOptions), option);
}

}  // namespace hosting
