/*
 * renderScript walks the script in blocks whose sizes are taken from blockSizes in turn. For each
 * block it applies that block's parameter changes at once and sends its MIDI with offsets inside
 * the block, then renders straight into the output at the block's start. renderFresh runs the same
 * walk on a newly loaded library and host. checksum, firstDifference and peak compare results by
 * bits or by level.
 */
#include "support/ScriptRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace testhost {

Rendered renderScript(Instance& instance, float sampleRate, const Script& script) {
    // No block is larger than this, so it is the block size switchOn gets. blockSizes must not be
    // empty, because the maximum of an empty range is undefined.
    const int largestBlock = *std::max_element(script.blockSizes.begin(), script.blockSizes.end());
    instance.switchOn(sampleRate, largestBlock);

    Rendered out;
    out.left.resize(static_cast<std::size_t>(script.totalFrames));
    out.right.resize(static_cast<std::size_t>(script.totalFrames));
    std::size_t next = 0;
    std::size_t blockIndex = 0;
    // Example: blockSizes {256, 100} and totalFrames 500 give blocks of 256, 100 and then min(256,
    // 144) = 144.
    for (int start = 0; start < script.totalFrames; ++blockIndex) {
        const int frames =
            std::min(script.blockSizes[blockIndex % script.blockSizes.size()], script.totalFrames - start);
        std::vector<MidiMessage> messages;
        // This relies on events being in frame order. Events at or past totalFrames are never
        // sent.
        for (; next < script.events.size() && script.events[next].frame < start + frames; ++next) {
            const ScriptEvent& event = script.events[next];
            // A parameter change is applied before this block renders, so it acts from the block's
            // first frame, not from its own frame.
            if (event.status == 0)
                instance.record()->setParameter(instance.record(), event.paramIndex, event.paramValue);
            else
                messages.push_back(MidiMessage{event.frame - start, event.status, event.data1, event.data2});
        }
        if (!messages.empty()) instance.sendMidi(messages);
        instance.render(&out.left[static_cast<std::size_t>(start)], &out.right[static_cast<std::size_t>(start)],
                        frames);
        start += frames;
    }
    return out;
}

Rendered renderFresh(const std::string& product, float sampleRate, const Script& script) {
    vst2::PluginLibrary library(pluginFile(product));
    if (!library.isLoaded()) throw std::runtime_error(library.error());
    RecordingHost host;
    Instance instance(library, host);
    return renderScript(instance, sampleRate, script);
}

std::uint64_t checksum(const Rendered& rendered) {
    // These are the 64-bit FNV offset basis and prime. Each sample's bytes are fed lowest first.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::vector<float>* channel : {&rendered.left, &rendered.right}) {
        for (float sample : *channel) {
            std::uint32_t bits;
            std::memcpy(&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte) {
                hash ^= (bits >> (8 * byte)) & 0xFFu;
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

long firstDifference(const Rendered& a, const Rendered& b) {
    // Outputs of different lengths are reported as differing at frame 0.
    if (a.left.size() != b.left.size() || a.right.size() != b.right.size()) return 0;
    for (std::size_t i = 0; i < a.left.size(); ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return -1;
}

float peak(const Rendered& rendered) {
    float largest = 0.0f;
    for (const std::vector<float>* channel : {&rendered.left, &rendered.right})
        for (float sample : *channel) largest = std::max(largest, std::fabs(sample));
    return largest;
}

}  // namespace testhost
