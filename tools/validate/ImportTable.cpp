/*
 * Rewrites a loaded PE module's import address table in place. replace walks each imported
 * library's name entries alongside its address slots, skips imports by ordinal, and hands each
 * named slot to replaceSlot, which points it at the matching watching function. The address a slot
 * held is stored through real only while real is still null, so a later module with the same
 * import keeps the first address found. The page is made writable only around the single pointer
 * write.
 */
#include "ImportTable.h"

#if defined(_WIN32)

#include <windows.h>

#include <cstring>

namespace imports {

namespace {

bool replaceSlot(IMAGE_THUNK_DATA* slot, const char* name, const Replacement* list, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Replacement& replacement = list[i];
        if (std::strcmp(name, replacement.name) != 0) continue;
        void* current = reinterpret_cast<void*>(slot->u1.Function);
        // A slot that already points at the watcher counts as found, so replacing in the same
        // module twice neither rewrites it nor records the watcher as the real function.
        if (current == replacement.watched) return true;
        if (*replacement.real == nullptr) *replacement.real = current;
        DWORD previous = 0;
        // When the page cannot be made writable, the slot keeps its address and is not counted.
        if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &previous)) return false;
        slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement.watched);
        VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, previous, &previous);
        return true;
    }
    return false;
}

}  // namespace

int replace(void* module, const Replacement* list, std::size_t count) {
    auto* base = static_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int replaced = 0;
    if (imports.VirtualAddress == 0) return 0;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name != 0;
         ++library) {
        // With no separate name table (OriginalFirstThunk zero), the names are read from
        // FirstThunk, the same array as the slots.
        const DWORD namesAt = library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        // names and slots advance together: entry i of the name table describes slot i.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (replaceSlot(slots, reinterpret_cast<const char*>(byName->Name), list, count)) ++replaced;
        }
    }
    return replaced;
}

}  // namespace imports

#endif
