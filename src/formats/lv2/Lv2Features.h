// The data of a feature the host offers, found by its URI; null when not offered.
#pragma once

#include <cstring>

#include <lv2/core/lv2.h>

namespace quorvel::lv2 {

inline void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (; features != nullptr && *features != nullptr; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

}  // namespace quorvel::lv2
