// A file written under a temporary name beside its place and renamed when
// complete, so a reader never sees half of it and a failure leaves the old
// file as it was.
#pragma once

#include <string>
#include <vector>

namespace render {

class PartialFile {
public:
    // The temporary name is the path with ".part-" and the process id after
    // it; a scratch file, which is never put in place but read back while
    // the output is made, adds ".scratch" to that.
    enum class Kind { Output, Scratch };
    // Creates the temporary file at once, so a folder that cannot be written
    // is known before any work is done; throws RenderError.
    explicit PartialFile(const std::string& path, Kind kind = Kind::Output);
    // Removes the temporary file unless it was committed.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& temporaryPath() const { return temporary; }
    // Replaces the temporary file's contents; throws RenderError.
    void write(const std::vector<unsigned char>& bytes);
    // The temporary file open for reading and writing, for a writer that takes
    // a descriptor; the same one on every call until commit. On Windows it may
    // be removed while open, as an interrupt does. Throws RenderError.
    int descriptor();
    // Replaces what was at the path, if anything. Throws RenderError when the
    // rename fails; the temporary file is then gone.
    void commit();

private:
    [[noreturn]] void fail(const std::string& reason) const;
    void closeDescriptor();

    std::string path;
    std::string temporary;
    int signalSlot;
    int fileDescriptor = -1;
    bool committed = false;
};

}  // namespace render
