/*
 * Makes a copy of a plug-in in a temporary folder of its own, so the dynamic loader sees a new
 * file. The constructor first sweeps, once per process, any folders left by processes that have
 * ended. It then makes a folder named with this PID, holds a lock file in it for its whole life,
 * and copies the plug-in in. The destructor removes the folder and releases the lock. stillLoaded
 * asks the loader, without loading anything, whether any copied library is still resident.
 */
#include "PrivateCopy.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include "process/RenderError.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

bool isLibrary(const fs::path& file) {
    char magic[4] = {};
    std::ifstream(file, std::ios::binary).read(magic, sizeof magic);
    // A file shorter than four bytes leaves zeros in the buffer, so it is not counted as a
    // library.
    return magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// Libraries are copied, everything else linked: bundles may hold large data.
void copyBundle(const fs::path& from, const fs::path& to) {
    fs::create_directory(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_symlink())
            fs::create_symlink(fs::absolute(entry.path()), target);  // not followed: no loops
        else if (entry.is_directory())
            copyBundle(entry.path(), target);
        else if (entry.is_regular_file() && isLibrary(entry.path()))
            fs::copy_file(entry.path(), target);
        else
            fs::create_symlink(fs::absolute(entry.path()), target);
    }
}

const char kPrefix[] = "quorvel-plugin-";
const char kLockName[] = ".owner-lock";

// Whether the folder's owner has certainly ended: no process has its PID,
// and none holds its lock (one in another PID namespace sharing the folder).
bool ownerGone(const fs::path& folder, pid_t owner) {
    // kill with signal 0 only probes for the process. EPERM means the process exists but belongs
    // to someone else, so only ESRCH counts as gone. A folder bearing this process's own PID is
    // never treated as gone.
    if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) return false;
    const int file = open((folder / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return errno == ENOENT;  // killed before it made the lock
    // The lock succeeds only if no process holds it. Closing the descriptor at once releases this
    // probe's own lock.
    const bool free = flock(file, LOCK_EX | LOCK_NB) == 0;
    close(file);
    return free;
}

}  // namespace

void PrivateCopy::removeLeftovers(const std::string& temporary) {
    // The pattern matches exactly what the constructor makes: the prefix, a PID without a leading
    // zero, a dash and mkdtemp's six characters, as in quorvel-plugin-4242-a1B2c3.
    static const std::regex ours(std::string(kPrefix) + "([1-9][0-9]{0,9})-[A-Za-z0-9]{6}");
    std::error_code error;
    for (fs::directory_iterator entry(temporary, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::smatch match;
        struct stat about {};
        // lstat does not follow a symlink that bears such a name, and only directories owned by
        // this user are considered.
        if (!std::regex_match(name, match, ours) || lstat(entry->path().c_str(), &about) != 0 ||
            !S_ISDIR(about.st_mode) || about.st_uid != getuid())
            continue;
        const long long owner = std::stoll(match[1].str());
        // Up to ten digits can exceed pid_t's range, so larger numbers are skipped before the
        // cast.
        if (owner > 0x7FFFFFFF || !ownerGone(entry->path(), static_cast<pid_t>(owner))) continue;
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
    }
}

PrivateCopy::PrivateCopy(const std::string& original) {
    const fs::path source = fs::canonical(original);
    const fs::path temporary = fs::temp_directory_path();
    static std::once_flag swept;
    // The sweep runs once per process, at its first copy, even if that copy then fails.
    std::call_once(swept, [&] { removeLeftovers(temporary.string()); });
    std::string pattern = (temporary / (kPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw render::RenderError("cannot make a temporary folder for '" + original + "'");
    folder = pattern;
    // O_EXCL refuses a file already present. The lock is held for as long as this descriptor stays
    // open, which is the object's lifetime.
    lockFile = open((fs::path(folder) / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFile < 0 || flock(lockFile, LOCK_EX | LOCK_NB) != 0) {
        if (lockFile >= 0) close(lockFile);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw render::RenderError("cannot lock the temporary folder for '" + original + "'");
    }
    try {
        const fs::path target = fs::path(folder) / source.filename();
        if (fs::is_directory(source))
            copyBundle(source, target);
        else
            fs::copy_file(source, target);
        copy = target.string();
    } catch (const fs::filesystem_error& error) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        close(lockFile);
        throw render::RenderError("cannot copy '" + original + "' for a fresh load: " + error.what());
    }
}

PrivateCopy::~PrivateCopy() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    close(lockFile);
}

bool PrivateCopy::stillLoaded() const {
    std::error_code error;
    for (fs::recursive_directory_iterator file(folder, error), end; !error && file != end; file.increment(error)) {
        if (!file->is_regular_file() || !isLibrary(file->path())) continue;
        // With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded, and
        // never loads it. dlclose then drops the reference count this call added.
        if (void* handle = dlopen(file->path().c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(handle);
            return true;
        }
    }
    return false;
}

}  // namespace quorvel
