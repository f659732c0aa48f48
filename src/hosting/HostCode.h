// The host's own code that runs on the thread a plug-in renders on, called
// from the plug-in or between its calls (a worker's queue and hand-off). A
// tool that watches what the plug-in does on that thread is told when such
// code starts and ends, so the host's locks are not taken for the plug-in's.
#pragma once

namespace hosting {

struct HostCodeWatch {
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
};

// Set once, before any plug-in renders.
void watchHostCode(const HostCodeWatch& watch);

// Marks a scope as the host's code.
class HostCode {
public:
    HostCode();
    ~HostCode();
    HostCode(const HostCode&) = delete;
    HostCode& operator=(const HostCode&) = delete;
};

}  // namespace hosting
