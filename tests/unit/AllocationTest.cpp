// The audio path allocates nothing: global allocations are counted while the
// engines render and take events.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/MonoEngine.h"
#include "engine/PolyEngine.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"

namespace {

// Every replaced allocation function below adds to this one counter. Relaxed ordering is enough
// because only the total is read, before and after each run on the thread that plays the engine.
std::atomic<long> allocations{0};

// A zero size is turned into one byte, so each successful call returns its own non-null block. A
// failed malloc throws bad_alloc, as the plain new forms must.
void* counted(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

// Replacing the global operators sends every new in the test program through the counter,
// including those made inside the engines.
void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
// The nothrow forms count as well, but on failure they return null instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Frees are not counted, because the tests measure only allocations. Each delete calls free
// because every block came from malloc.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace quorvel;

// Allocations made by playing a few blocks with notes in them.
long allocationsWhilePlaying(EngineBase& engine, int blockFrames) {
    // The buffers are made before the snapshot is taken, so they do not count against the engine.
    std::vector<float> left(static_cast<std::size_t>(blockFrames)), right(left.size());
    const long before = allocations.load();
    for (int block = 0; block < 20; ++block) {
        // Example: block 0 with n = 3 plays note 33 at delta frame 111. With blockFrames 1, every
        // delta is 0. The % 40 keeps the notes between 30 and 69.
        for (int n = 0; n < 12; ++n) engine.noteOn(30 + (block + n) % 40, 220.0f, 0.8f, (n * 37) % blockFrames);
        engine.render(left.data(), right.data(), blockFrames);
        // Only even n is released, so each render has both held voices and releasing ones.
        for (int n = 0; n < 12; n += 2) engine.noteOff(30 + (block + n) % 40, n);
        // Cut rises by 0.01 each block, so a parameter recompute between renders is measured too.
        engine.setParameter(param::Cut, 0.5f + 0.01f * static_cast<float>(block));
        engine.render(left.data(), right.data(), blockFrames);
    }
    return allocations.load() - before;
}

TEST(AudioPath, MonoRendersWithoutAllocating) {
    VoiceRandom random;
    MonoEngine engine(monoProduct().parameters, random);
    EXPECT_EQ(allocationsWhilePlaying(engine, 512), 0);
}

TEST(AudioPath, PolyRendersWithoutAllocatingWhateverTheBlockSize) {
    VoiceRandom random;
    PolyEngine engine(polyProduct().parameters, random);
    // If the engine grew a buffer whenever a larger block came in, the 65536-frame run after 2048
    // would count an allocation.
    for (int frames : {2048, 100, 1, 65536}) EXPECT_EQ(allocationsWhilePlaying(engine, frames), 0) << frames;
}

// The engines flush subnormals while they render; the host's own
// floating-point mode must come back unchanged.
TEST(AudioPath, TheCallersFloatingPointModeIsLeftAsItWas) {
    VoiceRandom random;
    PolyEngine poly(polyProduct().parameters, random);
    MonoEngine mono(monoProduct().parameters, random);
    // Three control-register modes are tried: the original one, one with the 0x6000 bits set, and
    // one with the 0x0080 bit cleared.
    const unsigned original = _mm_getcsr();
    for (unsigned mode : {original, original | 0x6000u /* round toward zero */, original & ~0x0080u}) {
        _mm_setcsr(mode);
        allocationsWhilePlaying(poly, 64);
        allocationsWhilePlaying(mono, 64);
        // Only the low six bits are left out of the comparison; every other bit of the register
        // must come back as it was set.
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mode & ~0x3Fu);  // the status flags may change
    }
    // The original mode is restored so that the tests after this one run with it.
    _mm_setcsr(original);
}

}  // namespace
