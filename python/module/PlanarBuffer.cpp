/*
 * Holds stereo frames in one malloc'd block, with left samples at offset 0 and right samples at
 * offset capacity. Growing uses realloc and then slides the right half up to the new capacity.
 * release() packs both halves together and hands the block to the caller to free. Moves transfer
 * the block and leave the source empty.
 */
#include "PlanarBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace quorvel {

namespace {

std::size_t bytesOf(std::int64_t frames) { return static_cast<std::size_t>(frames) * sizeof(float); }

}  // namespace

PlanarBuffer::PlanarBuffer(std::int64_t frames) {
    if (frames > 0) makeRoom(frames);
}

PlanarBuffer::~PlanarBuffer() { std::free(samples); }

PlanarBuffer::PlanarBuffer(PlanarBuffer&& other) noexcept
    : samples(std::exchange(other.samples, nullptr)),
      capacity(std::exchange(other.capacity, 0)),
      written(std::exchange(other.written, 0)) {}

PlanarBuffer& PlanarBuffer::operator=(PlanarBuffer&& other) noexcept {
    if (this != &other) {
        std::free(samples);
        samples = std::exchange(other.samples, nullptr);
        capacity = std::exchange(other.capacity, 0);
        written = std::exchange(other.written, 0);
    }
    return *this;
}

// Pages never written are never touched: room reserved for a tail that
// ends early costs address space only.
void PlanarBuffer::makeRoom(std::int64_t frames) {
    // realloc keeps the left half in place, and memmove then shifts the right half from the old
    // offset to the new one. For example, growing from capacity 4 with 3 frames written to
    // capacity 8 moves right samples 4..6 to 8..10.
    auto* grown = static_cast<float*>(std::realloc(samples, 2 * bytesOf(frames)));
    if (grown == nullptr) throw std::bad_alloc();
    std::memmove(grown + frames, grown + capacity, bytesOf(written));
    samples = grown;
    capacity = frames;
}

void PlanarBuffer::write(const float* left, const float* right, int frames) {
    if (frames <= 0) return;
    // Capacity at least doubles, so copying stays linear in the frames written. For example,
    // capacity 64 with 60 written plus 10 new grows to max(70, 128) = 128.
    if (written + frames > capacity) makeRoom(std::max(written + frames, 2 * capacity));
    std::memcpy(samples + written, left, bytesOf(frames));
    std::memcpy(samples + capacity + written, right, bytesOf(frames));
    written += frames;
}

void PlanarBuffer::scale(float gain) {
    for (float* channel : {samples, samples + capacity})
        for (std::int64_t i = 0; i < written; ++i) channel[i] = channel[i] * gain;
}

float* PlanarBuffer::release() {
    if (written == 0) {
        std::free(std::exchange(samples, nullptr));
        capacity = 0;
        return nullptr;
    }
    // The right half moves down to follow the left. For example, with 3 written and capacity 8,
    // right samples 8..10 move to 3..5 and the block shrinks to 6 floats.
    std::memmove(samples + written, samples + capacity, bytesOf(written));
    float* kept = static_cast<float*>(std::realloc(samples, 2 * bytesOf(written)));
    if (kept == nullptr) kept = samples;  // shrinking in place failed: the larger block serves
    samples = nullptr;
    capacity = written = 0;
    return kept;
}

}  // namespace quorvel
