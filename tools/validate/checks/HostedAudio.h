// Playing a plug-in through the hosting library's proxy and reading what it
// gives back, for the checks of every format but VST 2.
#pragma once

#include <string>
#include <vector>

#include "Check.h"
#include "hosting/PluginProxy.h"

namespace validate {

struct Heard {
    float peak = 0.0f;
    long subnormals = 0;
};

// A rendered block's samples read: a NaN or an infinity fails, subnormals are counted.
void hear(const hosting::StereoBlock& block, int frames, Heard& heard, const std::string& when);

// One block rendered and heard.
void renderBlock(hosting::PluginProxy& proxy, int frames, Heard& heard, const std::string& when);

// A chord held for blocks, released, then blocks of its release; the peak heard.
Heard playChord(hosting::PluginProxy& proxy, int blockSize, int blocks, const std::string& when);

// The four notes of the chord, struck or released at frame 0.
std::vector<hosting::BlockEvent> chord(bool on);

void warnOfSubnormals(CheckContext& context, const Heard& heard);
// An instrument may need more than notes to sound, such as a sampler its samples.
void warnOfSilence(CheckContext& context, const std::string& when);

inline hosting::BlockEvent noteOn(int frame, int key) {
    return {frame, 0x90, static_cast<unsigned char>(key), 100, {}};
}
inline hosting::BlockEvent noteOff(int frame, int key) { return {frame, 0x80, static_cast<unsigned char>(key), 0, {}}; }

}  // namespace validate
