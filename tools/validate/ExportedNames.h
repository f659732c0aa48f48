// The names a plug-in's library exports for other code to call: the entry
// is all a host needs, and every other name may clash with the host's or
// another plug-in's.
#pragma once

#include <string>
#include <vector>

namespace validate {

// Read from the file (ELF) or the loaded module (PE). Throws
// std::runtime_error when the library cannot be read so.
std::vector<std::string> exportedNames(const std::string& path, void* module);

}  // namespace validate
