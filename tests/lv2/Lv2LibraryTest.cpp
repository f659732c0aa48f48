// The plug-in libraries as files: what the loader must find for them.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosting/vst2/PluginLibrary.h"

namespace {

// The libraries a 64-bit ELF file names in its dynamic section.
std::vector<std::string> neededLibraries(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Elf64_Ehdr header;
    if (image.size() < sizeof header) return {};
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
    auto section = [&](std::size_t index) {
        Elf64_Shdr entry;
        std::memcpy(&entry, image.data() + header.e_shoff + index * header.e_shentsize, sizeof entry);
        return entry;
    };
    std::vector<std::string> needed;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, image.data() + dynamic.sh_offset + at, sizeof entry);
            if (entry.d_tag == DT_NEEDED) needed.emplace_back(image.data() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

// Hosts load plug-ins to list them, often without a display: no library of
// ours needs the window system to load; an editor loads Xlib as it opens.
TEST(Lv2Library, NoLibraryNeedsTheWindowSystemToLoad) {
    for (const std::string product : {"QuorvelMono", "QuorvelPoly"}) {
        for (const std::string& file :
             {product + ".lv2/" + product + ".so", product + ".lv2/" + product + "_ui.so", product + ".so"}) {
            const std::vector<std::string> needed = neededLibraries(vst2::besideExecutable(file));
            EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << file << ": not read";
            for (const std::string& library : needed) EXPECT_EQ(library.rfind("libX", 0), std::string::npos) << file;
        }
    }
}

}  // namespace
