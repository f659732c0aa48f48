// A song written as notes, a line each: start_seconds,key,velocity,length_seconds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "midi/NoteList.h"

namespace render {

constexpr std::size_t kMaxNoteFileBytes = 64u << 20;

// The notes in the file, in its order; blank lines and lines from '#' on are
// skipped. Throws RenderError naming the file and line that cannot be read.
std::vector<Note> loadNoteFile(const std::string& path);

}  // namespace render
