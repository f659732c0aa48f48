/*
 * Passes frames through to the next sink until `fadeStart` and keeps the rest in memory. `finish`
 * must then be called once to release them, faded or untouched.
 */
#include "audio/TailFade.h"

#include <algorithm>

namespace render {

TailFade::TailFade(FrameSink& out, std::int64_t fadeStart, std::int64_t limit)
    : out(out), fadeStart(fadeStart), limit(limit) {}

void TailFade::write(const float* left, const float* right, int frames) {
    // For fadeStart 1000, position 900 and a 256-frame block, 100 frames pass and 156 are held.
    // Once position reaches fadeStart, everything is held.
    const int passed = static_cast<int>(std::clamp<std::int64_t>(fadeStart - position, 0, frames));
    if (passed > 0) out.write(left, right, passed);
    heldLeft.insert(heldLeft.end(), left + passed, left + frames);
    heldRight.insert(heldRight.end(), right + passed, right + frames);
    position += frames;
}

void TailFade::finish(bool fade) {
    if (fade) {
        const float span = static_cast<float>(limit - fadeStart);
        for (std::size_t i = 0; i < heldLeft.size(); ++i) {
            // With a span of 2400 frames, the first held frame gets 2399/2400 and frame 2399 gets
            // 0. The last frame before the limit is therefore silent.
            const float level = static_cast<float>(limit - fadeStart - 1 - static_cast<std::int64_t>(i)) / span;
            heldLeft[i] *= level;
            heldRight[i] *= level;
        }
    }
    if (!heldLeft.empty()) out.write(heldLeft.data(), heldRight.data(), static_cast<int>(heldLeft.size()));
    // Clearing lets a later `finish` release only frames written after this one.
    heldLeft.clear();
    heldRight.clear();
}

}  // namespace render
