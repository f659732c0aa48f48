/*
 * Reads whole files under a byte limit, describes limits for messages and resolves paths.
 * readFileBytes checks the path with stat first, refusing a directory and a regular file whose
 * stated size is too large, then reads through a growing buffer. Every failure throws a HostError
 * that names the path and what the file was meant to be.
 */
#include "hosting/FileBytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "hosting/HostError.h"

namespace hosting {

namespace {

[[noreturn]] void refuseLonger(const std::string& path, const std::string& what, std::size_t limit) {
    throw HostError(what + " '" + path + "' is longer than " + sizeText(limit) + "; longer files are refused");
}

}  // namespace

std::string sizeText(std::size_t bytes) {
    // For example, 33554432 gives "32 MiB", 2048 gives "2 KiB", and 1536 gives "1536 bytes", since
    // 1536 is not a whole number of KiB.
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::vector<unsigned char> readFileBytes(const std::string& path, const std::string& what, std::size_t limit) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        throw HostError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw HostError(what + " '" + path + "' is a directory, not a file");
    // Only a regular file's stated size is checked before reading; devices and pipes rely on the
    // loop below.
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > limit) refuseLonger(path, what, limit);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) throw HostError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
    // Read into a buffer that doubles up to one byte past the limit: the
    // size a file states is not trusted, and a device or a pipe states none.
    std::vector<unsigned char> bytes;
    std::size_t got = 0;
    do {
        if (bytes.size() > limit) refuseLonger(path, what, limit);
        const std::size_t doubled = std::max(bytes.size() * 2, std::size_t{1} << 16);
        // Capping at limit + 1 makes one byte too many detectable. With a limit of 100000, the
        // first room is 65536, the next doubling to 131072 is capped at 100001, and filling all of
        // it leads to the refusal.
        const std::size_t room = doubled >= limit ? limit + 1 : doubled;
        bytes.reserve(room);
        bytes.resize(room);
        // fread may return fewer bytes than asked for; a short read ends the loop, since got then
        // stays below the size.
        got += std::fread(bytes.data() + got, 1, bytes.size() - got, in.get());
    } while (got == bytes.size() && !std::feof(in.get()));
    if (std::ferror(in.get())) throw HostError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
    if (got > limit) refuseLonger(path, what, limit);
    bytes.resize(got);
    return bytes;
}

std::string realPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    // If the path cannot be resolved, it is only normalised lexically, without touching the
    // filesystem.
    return error ? std::filesystem::path(path).lexically_normal().string() : real.string();
}

}  // namespace hosting
