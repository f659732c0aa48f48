// Rendered frames kept in memory, one array per channel.
#pragma once

#include <vector>

#include "audio/FrameSink.h"

namespace render {

class MemorySink : public FrameSink {
public:
    void write(const float* left, const float* right, int frames) override {
        channels[0].insert(channels[0].end(), left, left + frames);
        channels[1].insert(channels[1].end(), right, right + frames);
    }

    std::vector<float> channels[2];
};

}  // namespace render
