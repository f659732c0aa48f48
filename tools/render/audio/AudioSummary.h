// What a batch report says of a rendered file, read back from the file itself
// so a job finished by an earlier run is described the same way.
#pragma once

#include <cstdint>
#include <string>

namespace render {

struct AudioSummary {
    std::int64_t frames = 0;
    int sampleRate = 0;
    double peak = 0.0, rms = 0.0;  // of all channels, full scale 1
    std::string sha256;            // of the samples as 32-bit floats, little-endian, interleaved, in hex
    // What only the render itself knows: its peak before any conversion to
    // whole numbers (then peak), the samples beyond full scale, a fade at the tail limit.
    std::int64_t clipped = 0;
    bool faded = false;
};

// Throws RenderError when the file is not audio that can be read.
AudioSummary summariseAudioFile(const std::string& path);

}  // namespace render
