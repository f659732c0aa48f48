/*
 * Reads a CSV of notes, one start_seconds,key,velocity,length_seconds line each, into Note values
 * in file order. Each line must hold exactly four numbers, with whole key and velocity values;
 * blank and '#' lines are skipped.
 */
#include "flow/NoteFile.h"

#include <cmath>
#include <sstream>

#include "flow/TextFields.h"
#include "hosting/FileBytes.h"
#include "process/RenderError.h"

namespace render {

std::vector<Note> loadNoteFile(const std::string& path) {
    const std::vector<unsigned char> bytes = hosting::readFileBytes(path, "notes file", kMaxNoteFileBytes);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    std::vector<Note> notes;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        double fields[4] = {};
        std::size_t at = 0;
        int count = 0;
        // Reads up to four comma-separated fields and stops early at a field that is not a number.
        for (; count < 4 && at != std::string::npos; ++count) {
            const std::size_t comma = line.find(',', at);
            if (!readNumber(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at),
                            fields[count]))
                break;
            at = comma == std::string::npos ? comma : comma + 1;
        }
        const auto whole = [](double field) { return std::floor(field) == field && std::fabs(field) <= 1.0e6; };
        // at stays npos only when the fourth field ran to the end of the line, so a fifth field is
        // refused. Key and velocity must be whole and within ±1e6, so the int casts cannot
        // overflow.
        if (count != 4 || at != std::string::npos || !whole(fields[1]) || !whole(fields[2]))
            throw RenderError("notes file '" + path + "', line " + std::to_string(number) +
                              ": not start_seconds,key,velocity,length_seconds");
        notes.push_back({fields[0], static_cast<int>(fields[1]), static_cast<int>(fields[2]), fields[3]});
    }
    if (notes.empty()) throw RenderError("notes file '" + path + "' holds no notes");
    return notes;
}

}  // namespace render
