/*
 * Gathers the deviations a MIDI reader met. note keeps the first occurrence of each kind, with its
 * track, offset and detail, and counts later repeats. warnings turns each kept kind into one line,
 * in the order the kinds were first seen.
 */
#include "midi/MidiDeviations.h"

#include <algorithm>

namespace render {

namespace {

const char* describe(MidiDeviation kind) {
    switch (kind) {
    case MidiDeviation::RunningStatusAfterMeta:
        return "running status continues after a meta event; read with the status before it";
    case MidiDeviation::RunningStatusAfterSysEx:
        return "running status continues after a system-exclusive event; read with the status before it";
    case MidiDeviation::NoEndOfTrack:
        return "the track has no end-of-track event; it ends with its chunk";
    case MidiDeviation::TrackPastEndOfFile:
        return "the last track's chunk runs past the end of the file, but the track ends before it";
    case MidiDeviation::BytesAfterTracks:
        return "bytes after the last track that are no whole chunk are ignored";
    }
    return "";
}

}  // namespace

void MidiDeviations::note(MidiDeviation kind, std::size_t track, std::size_t offset, const std::string& detail) {
    // Searches linearly, since there is at most one entry per kind and MidiDeviation has five.
    const auto found = std::find_if(seen.begin(), seen.end(), [kind](const Seen& s) { return s.kind == kind; });
    if (found != seen.end())
        ++found->count;
    else
        seen.push_back({kind, track, offset, detail, 1});
}

std::vector<std::string> MidiDeviations::warnings(const std::string& fileName) const {
    std::vector<std::string> lines;
    for (const Seen& s : seen) {
        std::string line = "MIDI file '" + fileName + "'";
        // A track of 0 is left out of the line.
        if (s.track != 0) line += ", track " + std::to_string(s.track);
        line += ", byte " + std::to_string(s.offset) + ": " + describe(s.kind);
        if (!s.detail.empty()) line += " (" + s.detail + ")";
        // Repeats are counted but not located: the line gives the first place and, for example, ";
        // 3 times in the file".
        if (s.count > 1) line += "; " + std::to_string(s.count) + " times in the file";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace render
