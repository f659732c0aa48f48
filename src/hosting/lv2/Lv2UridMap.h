// The host's urid:map and urid:unmap: one number for each URI, for as long
// as the plug-in lives.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hosting {

class Lv2UridMap {
public:
    Lv2UridMap();
    Lv2UridMap(const Lv2UridMap&) = delete;
    Lv2UridMap& operator=(const Lv2UridMap&) = delete;

    LV2_URID map(const char* uri);
    // Null for a number never handed out.
    const char* unmap(LV2_URID urid);

    LV2_URID_Map* mapInterface() { return &mapData; }
    LV2_URID_Unmap* unmapInterface() { return &unmapData; }
    const LV2_Feature* mapFeature() const { return &mapping; }
    const LV2_Feature* unmapFeature() const { return &unmapping; }

private:
    // A plug-in may map from threads of its own.
    std::mutex lock;
    std::unordered_map<std::string, LV2_URID> numbers;
    std::deque<std::string> uris;  // by number - 1; a deque keeps each text where it is
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
    LV2_Feature mapping, unmapping;
};

}  // namespace hosting
