// Windows: the system functions a plug-in imports by name, pointed at
// functions of the validator's that watch them and then call the real ones.
#pragma once

#if defined(_WIN32)

#include <cstddef>

namespace imports {

struct Replacement {
    const char* name;
    void* watched;
    void** real;  // where the function the slot pointed at is kept
};

// Points each of the module's import slots named in the list at its watching
// function; returns how many slots it found.
int replace(void* module, const Replacement* list, std::size_t count);

}  // namespace imports

#endif
