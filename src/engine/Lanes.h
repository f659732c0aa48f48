// W voices side by side: one value per voice in a vector the compiler maps
// onto the processor's registers (SSE2 or AVX2). Every operator works lane by
// lane, exactly as the scalar operation would on each voice alone.
#pragma once

#include <cstdint>
#include <type_traits>

namespace quorvel::lanes {

template <int W>
struct Of {
    typedef float Float __attribute__((vector_size(4 * W), aligned(4 * W)));
    typedef double Double __attribute__((vector_size(8 * W), aligned(8 * W)));
    typedef std::int32_t Int __attribute__((vector_size(4 * W), aligned(4 * W)));
    typedef std::uint32_t Unsigned __attribute__((vector_size(4 * W), aligned(4 * W)));
};

// The same value in every lane of a vector, or the value itself, so code
// written once serves one voice and W voices alike. A broadcast keeps the
// sign of a zero, which adding the value to a zero vector would not.
template <typename T, typename Scalar>
inline T splat(Scalar value) {
    if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<T>(value);
    } else {
        T vector;
        for (int i = 0; i < static_cast<int>(sizeof(T) / sizeof(vector[0])); ++i) vector[i] = value;
        return vector;
    }
}

template <typename To, typename From>
inline To convert(From from) {
    return __builtin_convertvector(from, To);
}

}  // namespace quorvel::lanes
