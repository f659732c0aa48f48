// Rendered stereo frames in one block of memory, left channel then right,
// that numpy takes over as it is: the audio is never copied, so a long
// render needs about one copy of its samples, not two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/FrameSink.h"

namespace quorvel {

class PlanarBuffer : public render::FrameSink {
public:
    // Room for this many frames up front; more are made room for as they come.
    explicit PlanarBuffer(std::int64_t frames = 0);
    ~PlanarBuffer() override;
    PlanarBuffer(PlanarBuffer&& other) noexcept;
    PlanarBuffer& operator=(PlanarBuffer&& other) noexcept;
    PlanarBuffer(const PlanarBuffer&) = delete;
    PlanarBuffer& operator=(const PlanarBuffer&) = delete;

    void write(const float* left, const float* right, int frames) override;
    std::int64_t frames() const { return written; }
    // Every sample multiplied by gain, as the command line's gain stage does it.
    void scale(float gain);

    // The 2 x frames() samples, left then right, for free() to release; the
    // buffer is empty after. Null for no frames.
    float* release();

private:
    void makeRoom(std::int64_t frames);

    float* samples = nullptr;  // left at 0, right at capacity
    std::int64_t capacity = 0;
    std::int64_t written = 0;
};

}  // namespace quorvel
