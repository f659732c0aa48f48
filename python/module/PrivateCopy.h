// A copy of a plug-in's library (or LV2 bundle, its libraries copied and the
// rest linked) in a temporary folder of its own. The dynamic loader knows a
// library by its file: loading the copy gives fresh statics, as a new
// process would, where loading the original again would reuse what is
// loaded. Each render starts from such a fresh load, so it gives the bits of
// the command line, which loads the plug-in once per process.
//
// The folder is named quorvel-plugin-PID-XXXXXX and holds a lock file its
// process keeps locked while it lives, so copies an interpreter left when it
// was killed are recognised, and removed with the first copy of the next.
#pragma once

#include <string>

namespace quorvel {

class PrivateCopy {
public:
    // A VST 2 library's file or an LV2 bundle's folder; throws
    // render::RenderError when it cannot be copied.
    explicit PrivateCopy(const std::string& original);
    ~PrivateCopy();
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    // The copy, as the original is given: a file or a bundle folder.
    const std::string& path() const { return copy; }
    // Whether any library of the copy is still loaded (one that cannot be
    // unloaded): its next load would not be fresh.
    bool stillLoaded() const;

    // Removes the folders in `temporary` that copies left whose process is
    // gone; nothing else, however it is named.
    static void removeLeftovers(const std::string& temporary);

private:
    std::string folder, copy;
    int lockFile = -1;
};

}  // namespace quorvel
