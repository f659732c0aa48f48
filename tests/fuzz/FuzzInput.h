// The fuzzer's bytes read as a stream of choices. Once the bytes run out
// every read gives zero, so any input decodes to a finite sequence.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    bool empty() const { return at >= size; }

    std::uint8_t byte() { return at < size ? data[at++] : 0; }

    template <typename T>
    T integer() {
        T value{};
        const std::size_t n = available(sizeof value);
        std::memcpy(&value, data + at, n);
        at += n;
        return value;
    }

    // A number in 0..count-1; count must not be 0.
    std::uint32_t below(std::uint32_t count) { return integer<std::uint32_t>() % count; }

    // Any bit pattern, so NaN, infinities, subnormals and huge values come up.
    float anyFloat() { return bitsOf<float, std::uint32_t>(); }
    double anyDouble() { return bitsOf<double, std::uint64_t>(); }

    // A length-prefixed run of bytes, at most limit long.
    std::vector<std::uint8_t> bytes(std::size_t limit) {
        const std::size_t n = available(integer<std::uint16_t>() % (limit + 1));
        std::vector<std::uint8_t> run(data + at, data + at + n);
        at += n;
        return run;
    }

private:
    std::size_t available(std::size_t wanted) const { return at < size ? std::min(wanted, size - at) : 0; }

    template <typename F, typename Bits>
    F bitsOf() {
        const Bits bits = integer<Bits>();
        F value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

}  // namespace fuzz
