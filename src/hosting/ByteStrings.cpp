/*
 * Appends each string's bytes to one buffer and records its end offset, so string i spans from the
 * previous end, or 0, up to ends[i].
 */
#include "hosting/ByteStrings.h"

#include <limits>
#include <stdexcept>

namespace hosting {

std::uint32_t ByteStrings::add(const unsigned char* added, std::size_t size) {
    // Subtracting instead of adding keeps the check itself from overflowing.
    if (size > std::numeric_limits<std::uint32_t>::max() - bytes.size())
        throw std::length_error("byte strings of 4 GiB or more");
    bytes.insert(bytes.end(), added, added + size);
    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
    return static_cast<std::uint32_t>(ends.size() - 1);
}

ByteView ByteStrings::operator[](std::uint32_t index) const {
    const std::uint32_t start = index == 0 ? 0 : ends[index - 1];
    return {bytes.data() + start, ends[index] - start};
}

}  // namespace hosting
