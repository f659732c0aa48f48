/*
 * Reads whole files and resolves paths, reporting failures as RenderError messages that name the
 * file and its role.
 */
#include "FileBytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "RenderError.h"

namespace render {

std::vector<unsigned char> readFileBytes(const std::string& path, const std::string& what) {
    // stat comes first, so a directory gets its own message rather than reaching the stream.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        throw RenderError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw RenderError(what + " '" + path + "' is a directory, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RenderError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
    // The extra parentheses make this a constructor call, not a function declaration.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string realPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    // On failure, only lexical tidying remains; for example, "a/./b/../c" becomes "a/c".
    return error ? std::filesystem::path(path).lexically_normal().string() : real.string();
}

}  // namespace render
