#include "ExportedNames.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#endif

namespace validate {

#if defined(_WIN32)

std::vector<std::string> exportedNames(const std::string&, void* module) {
    const auto* base = static_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (directory.VirtualAddress == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    return names;
}

#else

namespace {

[[noreturn]] void damaged(const std::string& path) {
    throw std::runtime_error("cannot read the symbols of '" + path + "'");
}

template <typename Header, typename Section, typename Symbol>
std::vector<std::string> dynamicNames(const std::vector<char>& file, const std::string& path) {
    const auto at = [&](std::size_t offset, std::size_t size) {
        if (offset > file.size() || size > file.size() - offset) damaged(path);
        return file.data() + offset;
    };
    Header header;
    std::memcpy(&header, at(0, sizeof header), sizeof header);
    std::vector<std::string> names;
    for (std::size_t s = 0; s < header.e_shnum; ++s) {
        Section table;
        std::memcpy(&table, at(header.e_shoff + s * header.e_shentsize, sizeof table), sizeof table);
        if (table.sh_type != SHT_DYNSYM || table.sh_entsize < sizeof(Symbol)) continue;
        Section strings;
        std::memcpy(&strings, at(header.e_shoff + table.sh_link * header.e_shentsize, sizeof strings), sizeof strings);
        const char* text = at(strings.sh_offset, strings.sh_size);
        for (std::size_t i = 1; i < table.sh_size / table.sh_entsize; ++i) {
            Symbol symbol;
            std::memcpy(&symbol, at(table.sh_offset + i * table.sh_entsize, sizeof symbol), sizeof symbol);
            const int type = symbol.st_info & 0xF, binding = symbol.st_info >> 4, visibility = symbol.st_other & 3;
            const bool code = type == STT_FUNC || type == STT_OBJECT || type == STT_TLS || type == STT_GNU_IFUNC ||
                              type == STT_COMMON;
            const bool global = binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE;
            if (!code || !global || symbol.st_shndx == SHN_UNDEF || visibility == STV_HIDDEN ||
                visibility == STV_INTERNAL || symbol.st_name >= strings.sh_size)
                continue;
            names.emplace_back(text + symbol.st_name, strnlen(text + symbol.st_name, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}

}  // namespace

std::vector<std::string> exportedNames(const std::string& path, void*) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) damaged(path);
    if (file[EI_CLASS] == ELFCLASS64) return dynamicNames<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, path);
    if (file[EI_CLASS] == ELFCLASS32) return dynamicNames<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, path);
    damaged(path);
}

#endif

}  // namespace validate
