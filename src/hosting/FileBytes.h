#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hosting {

// The whole file, at most `limit` bytes of it, whatever kind of file it is:
// a device or a pipe that never ends is refused once it passes the limit, as
// a file whose size says so is before a byte is read. Throws HostError
// naming it, with what it was meant to be ("MIDI file", "preset"), when it
// is missing, a directory, unreadable or too long.
std::vector<unsigned char> readFileBytes(const std::string& path, const std::string& what, std::size_t limit);

// A limit as the messages give it: "32 MiB".
std::string sizeText(std::size_t bytes);

// Where a path leads, through every symbolic link that exists; the path
// itself, tidied, when it cannot be followed.
std::string realPath(const std::string& path);

}  // namespace hosting
