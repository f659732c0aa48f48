/*
 * Writes a file under a temporary name and puts it at its path only on commit. The name is the
 * path, ".part-", the tool's process id, and ".scratch" for a scratch file. The constructor
 * records that name in a signal handler slot and creates the file empty. write() replaces the
 * whole contents through a stream, while descriptor() opens the file once, when first asked, for a
 * writer that takes a descriptor. commit() closes that descriptor and renames the file. Any
 * failure deletes the temporary file and throws RenderError naming the final path.
 */
#include "process/PartialFile.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "process/RenderError.h"
#include "process/RenderWatch.h"
#include "process/Signals.h"

namespace render {

namespace {

#if defined(_WIN32)

std::string processId() { return std::to_string(GetCurrentProcessId()); }

std::string systemError() { return "error " + std::to_string(GetLastError()); }

// Shared for deletion, so the interrupt handler can remove it while the tool still writes.
int openTemporary(const std::string& path) {
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    // On success the descriptor owns the handle and _close releases it, so only a failed
    // conversion closes the handle here.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0) CloseHandle(handle);
    return descriptor;
}

// The C library's rename will not replace an existing file here.
bool replaceFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

#else

// The tool's, also in the process that renders for it: the names stay the
// tool's own, whoever writes them.
std::string processId() { return std::to_string(toolProcessId()); }

std::string systemError() { return std::strerror(errno); }

// There is no O_CREAT, so the file must already exist; the constructor's empty write makes sure of
// that.
int openTemporary(const std::string& path) { return open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC); }

bool replaceFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

#endif

}  // namespace

PartialFile::PartialFile(const std::string& path, Kind kind)
    : path(path),
      temporary(path + ".part-" + processId() + (kind == Kind::Scratch ? ".scratch" : "")),
      signalSlot(rememberPartialFile(temporary)) {
    try {
        write({});
    } catch (const RenderError&) {
        // A throwing constructor runs no destructor, so the slot is released here; fail() has
        // already removed the file.
        forgetPartialFile(signalSlot);
        throw;
    }
}

PartialFile::~PartialFile() {
    closeDescriptor();
    // After a failed commit, fail() has already deleted the temporary file, so this remove finds
    // nothing.
    if (!committed) std::remove(temporary.c_str());
    forgetPartialFile(signalSlot);
}

void PartialFile::write(const std::vector<unsigned char>& bytes) {
    // Each call opens the file afresh with trunc, so a shorter write leaves no tail of an earlier
    // one.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail(std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // This is checked after close, so a failure to flush the buffered bytes also counts.
    if (!out) fail(std::strerror(errno));
}

int PartialFile::descriptor() {
    // The file is opened only on the first call; later calls reuse the open descriptor.
    if (fileDescriptor < 0) fileDescriptor = openTemporary(temporary);
    if (fileDescriptor < 0) fail(systemError());
    return fileDescriptor;
}

void PartialFile::closeDescriptor() {
#if defined(_WIN32)
    if (fileDescriptor >= 0) _close(fileDescriptor);
#else
    if (fileDescriptor >= 0) ::close(fileDescriptor);
#endif
    fileDescriptor = -1;
}

void PartialFile::commit() {
    closeDescriptor();
    if (!replaceFile(temporary, path)) fail(systemError());
    // This is set only after the rename succeeds, so the destructor still removes the temporary
    // file when the rename fails.
    committed = true;
}

void PartialFile::fail(const std::string& reason) const {
    std::remove(temporary.c_str());
    throw RenderError("cannot write '" + path + "': " + reason);
}

}  // namespace render
