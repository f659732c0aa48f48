#pragma once

#include <string>
#include <vector>

namespace render {

// The whole file; throws RenderError naming it, with what it was meant to be
// ("MIDI file", "preset"), when it is missing, a directory or unreadable.
std::vector<unsigned char> readFileBytes(const std::string& path, const std::string& what);

// Where a path leads, through every symbolic link that exists; the path
// itself, tidied, when it cannot be followed.
std::string realPath(const std::string& path);

}  // namespace render
