/*
 * Renders blocks through a plug-in proxy and scans what comes back. hear fails on the first
 * non-finite sample and otherwise adds the peak and a subnormal count to a Heard. renderBlock
 * pairs one render with hear and the host's block counter. playChord strikes and releases a
 * four-note chord across a run of blocks.
 */
#include "HostedAudio.h"

#include <algorithm>
#include <cmath>

#include "Subject.h"

namespace validate {

void hear(const hosting::StereoBlock& block, int frames, Heard& heard, const std::string& when) {
    for (const float* channel : {block.left, block.right}) {
        for (int i = 0; i < frames; ++i) {
            const float sample = channel[i];
            if (!std::isfinite(sample))
                throw CheckFailed(std::string(std::isnan(sample) ? "NaN" : "an infinity") + " at frame " +
                                  std::to_string(i) + " " + when);
            // 1.17549435e-38 is the smallest normal float, so a nonzero sample below it in
            // magnitude is subnormal; exact zeros are not counted.
            if (sample != 0.0f && std::fabs(sample) < 1.17549435e-38f) ++heard.subnormals;
            heard.peak = std::max(heard.peak, std::fabs(sample));
        }
    }
}

void renderBlock(hosting::PluginProxy& proxy, int frames, Heard& heard, const std::string& when) {
    const hosting::StereoBlock block = proxy.render(frames);
    ++host().blocksRendered;
    hear(block, frames, heard, when);
}

std::vector<hosting::BlockEvent> chord(bool on) {
    std::vector<hosting::BlockEvent> events;
    for (int key : {48, 55, 60, 64}) events.push_back(on ? noteOn(0, key) : noteOff(0, key));
    return events;
}

Heard playChord(hosting::PluginProxy& proxy, int blockSize, int blocks, const std::string& when) {
    Heard heard;
    // For blocks = 40 this renders 80 blocks: the chord is sent before block 0, released before
    // block 40, then 40 blocks of release follow.
    for (int b = 0; b < 2 * blocks; ++b) {
        if (b == 0) proxy.sendMidi(chord(true));
        if (b == blocks) proxy.sendMidi(chord(false));
        renderBlock(proxy, blockSize, heard, when);
    }
    return heard;
}

void warnOfSubnormals(CheckContext& context, const Heard& heard) {
    // Warns only when at least one subnormal was counted; the peak plays no part here.
    if (heard.subnormals > 0)
        context.warn(std::to_string(heard.subnormals) +
                     " subnormal samples in the output, slow in hosts that process them");
}

void warnOfSilence(CheckContext& context, const std::string& when) {
    context.warn("no sound from a chord " + when + " (an instrument that needs more than notes?)");
}

}  // namespace validate
