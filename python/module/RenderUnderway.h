// Marks a render in progress, so that a plug-in calling exit() in the middle
// of one does not end Python with the status of a finished script: the
// process then ends with status 70 and says why. Nothing can catch _exit(),
// a signal or a crash; isolated renders are for those.
#pragma once

namespace quorvel {

class RenderUnderway {
public:
    RenderUnderway();
    ~RenderUnderway();
    RenderUnderway(const RenderUnderway&) = delete;
    RenderUnderway& operator=(const RenderUnderway&) = delete;
};

}  // namespace quorvel
