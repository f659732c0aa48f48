// Holds back the frames just before a render's tail limit until the render
// ends, so that a render cut off by the limit can fade out while one that
// ended on silence passes them on untouched.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/FrameSink.h"

namespace render {

// Long enough to hide the cut, short enough to keep the tail.
constexpr double kTailFadeSeconds = 0.05;

class TailFade : public FrameSink {
public:
    // Frames from fadeStart up to limit are held; frames count from 0.
    TailFade(FrameSink& out, std::int64_t fadeStart, std::int64_t limit);
    void write(const float* left, const float* right, int frames) override;
    // Passes on the held frames, faded out when asked: a straight line from
    // full level down to silence at the limit, the same bits everywhere.
    void finish(bool fade);

private:
    FrameSink& out;
    std::int64_t fadeStart, limit, position = 0;
    std::vector<float> heldLeft, heldRight;
};

}  // namespace render
