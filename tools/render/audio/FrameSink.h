// Where rendered stereo frames go: a file, or a stage that passes them on.
#pragma once

namespace render {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(const float* left, const float* right, int frames) = 0;
};

}  // namespace render
