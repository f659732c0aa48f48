// A record a CLAP plug-in fills in, followed by bytes it must leave alone, so
// a plug-in that writes past the record is caught instead of overwriting
// whatever the host keeps beside it.
#pragma once

#include <algorithm>
#include <cstddef>

namespace hosting {

template <typename Record>
struct GuardedRecord {
    Record record{};
    unsigned char guard[4096] = {};

    bool overrun() const {
        return std::any_of(std::begin(guard), std::end(guard), [](unsigned char byte) { return byte != 0; });
    }
};

}  // namespace hosting
