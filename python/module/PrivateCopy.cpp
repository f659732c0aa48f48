#include "PrivateCopy.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "RenderError.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

bool isLibrary(const fs::path& file) {
    char magic[4] = {};
    std::ifstream(file, std::ios::binary).read(magic, sizeof magic);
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

}  // namespace

PrivateCopy::PrivateCopy(const std::string& original) {
    const fs::path source = fs::canonical(original);
    std::string pattern = (fs::temp_directory_path() / "quorvel-plugin-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw render::RenderError("cannot make a temporary folder for '" + original + "'");
    folder = pattern;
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
        throw render::RenderError("cannot copy '" + original + "' for a fresh load: " + error.what());
    }
}

PrivateCopy::~PrivateCopy() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

bool PrivateCopy::stillLoaded() const {
    std::error_code error;
    for (fs::recursive_directory_iterator file(folder, error), end; !error && file != end; file.increment(error)) {
        if (!file->is_regular_file() || !isLibrary(file->path())) continue;
        if (void* handle = dlopen(file->path().c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(handle);
            return true;
        }
    }
    return false;
}

}  // namespace quorvel
