// W voices side by side: one value per voice in a vector the compiler maps
// onto the processor's registers (SSE2, AVX2 or AVX-512). Every operator works lane by
// lane, exactly as the scalar operation would on each voice alone.
#pragma once

#include <cstdint>
#include <type_traits>

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace quorvel::lanes {

template <int W>
struct Of {
    typedef float Float __attribute__((vector_size(4 * W)));
    typedef double Double __attribute__((vector_size(8 * W)));
    typedef std::int32_t Int __attribute__((vector_size(4 * W)));
    typedef std::uint32_t Unsigned __attribute__((vector_size(4 * W)));
};

// Operations that serve one voice (plain float and int) and W voices alike.
// Code compiled for more than one instruction set names its own Isa, a type
// private to its file, so no function is shared between the compilations
// and the linker can never hand one set's code to the other.
template <typename Isa = void>
struct Ops {
    // The same value in every lane, or the value itself. A broadcast keeps the
    // sign of a zero, which adding the value to a zero vector would not.
    template <typename T, typename Scalar>
    static T splat(Scalar value) {
        if constexpr (std::is_arithmetic_v<T>) {
            return static_cast<T>(value);
        } else {
            T vector;
            for (int i = 0; i < static_cast<int>(sizeof(T) / sizeof(vector[0])); ++i) vector[i] = value;
            return vector;
        }
    }
    // Lane by lane, as a static_cast would convert each value.
    template <typename To, typename From>
    static To convert(From from) {
#if defined(__AVX__)
        // The compiler splits four int32 into two conversions and a merge;
        // the processor has one instruction for it.
        if constexpr (std::is_same_v<To, Of<4>::Double> && std::is_same_v<From, Of<4>::Int>)
            return reinterpret_cast<To>(_mm256_cvtepi32_pd(reinterpret_cast<__m128i>(from)));
        else
#endif
            return __builtin_convertvector(from, To);
    }
};

}  // namespace quorvel::lanes
