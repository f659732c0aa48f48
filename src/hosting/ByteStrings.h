// Many byte strings in one buffer, each known by the number add() gave it:
// sysex and meta payloads cost their bytes and one offset, not an allocation
// each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosting {

// A byte string that some other object owns.
struct ByteView {
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    const unsigned char* begin() const { return data; }
    const unsigned char* end() const { return data + size; }
    bool empty() const { return size == 0; }
    unsigned char operator[](std::size_t i) const { return data[i]; }
    std::vector<unsigned char> copy() const { return {begin(), end()}; }
};

class ByteStrings {
public:
    // The strings' bytes together must stay under 4 GiB.
    std::uint32_t add(const unsigned char* bytes, std::size_t size);
    // Valid until the next add().
    ByteView operator[](std::uint32_t index) const;
    std::size_t count() const { return ends.size(); }

private:
    std::vector<unsigned char> bytes;
    std::vector<std::uint32_t> ends;  // where each string ends; the next one starts there
};

}  // namespace hosting
