/*
 * Hands out URIDs from 1 upward, in the order URIs are first seen, and turns them back into text,
 * all behind one lock. The C callbacks recover the object from their handle.
 */
#include "hosting/lv2/Lv2UridMap.h"

namespace hosting {

namespace {

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Lv2UridMap*>(handle)->map(uri); }

const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<Lv2UridMap*>(handle)->unmap(urid);
}

}  // namespace

Lv2UridMap::Lv2UridMap()
    : mapData{this, mapUri},
      unmapData{this, unmapUrid},
      mapping{LV2_URID__map, &mapData},
      unmapping{LV2_URID__unmap, &unmapData} {}

LV2_URID Lv2UridMap::map(const char* uri) {
    if (uri == nullptr) return 0;
    const std::lock_guard<std::mutex> held(lock);
    // Example: map("a") gives 1 and map("b") gives 2. map("a") again gives 1, because emplace
    // keeps the existing entry. unmap(2) is then "b" and unmap(3) is null.
    const auto [found, added] = numbers.emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    if (added) uris.push_back(found->first);
    return found->second;
}

const char* Lv2UridMap::unmap(LV2_URID urid) {
    const std::lock_guard<std::mutex> held(lock);
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

}  // namespace hosting
