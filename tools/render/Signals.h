// Signals that end the tool: partial output files go with it.
#pragma once

#include <csignal>
#include <string>

namespace render {

// From now on SIGINT, SIGTERM and SIGHUP (unless ignored) remove the remembered partial files
// and then end the tool with the same signal.
void removePartialFilesOnInterrupt();

// Returns a slot for forgetPartialFile, or -1 when the path cannot be kept
// (too long, or too many at once).
int rememberPartialFile(const std::string& path);
void forgetPartialFile(int slot);

}  // namespace render
