/*
 * Writes output into a temporary file beside path, named with the process id, and renames it over
 * path only on commit. Until then the destructor deletes it, and so does an interrupt through the
 * remembered signal slot.
 */
#include "PartialFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "RenderError.h"
#include "Signals.h"

namespace render {

PartialFile::PartialFile(const std::string& path)
    : path(path), temporary(path + ".part-" + std::to_string(getpid())), signalSlot(rememberPartialFile(temporary)) {
    try {
        // Writing nothing at once proves the place is writable; on failure the slot is freed here,
        // because no destructor will run.
        write({});
    } catch (const RenderError&) {
        forgetPartialFile(signalSlot);
        throw;
    }
}

PartialFile::~PartialFile() {
    if (!committed) std::remove(temporary.c_str());
    forgetPartialFile(signalSlot);
}

void PartialFile::write(const std::vector<unsigned char>& bytes) {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) fail();
}

void PartialFile::commit() {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) fail();
    committed = true;
}

void PartialFile::fail() const {
    // errno is read before remove can change it.
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    throw RenderError("cannot write '" + path + "': " + reason);
}

}  // namespace render
