// Which channels and tracks of a MIDI file are played (--channels, --tracks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct MidiSelection {
    std::uint16_t channels = 0xFFFF;  // bit n plays channel n + 1
    std::vector<int> tracks;          // numbered from 1, ascending; empty plays every track
    // How the caller's user names the tracks, where they are listed, and the length limit, for messages.
    std::string tracksName = "--tracks", tracksListed = " (see --info FILE.mid)", maxLengthName = "--max-length";

    bool playsChannel(int channel) const { return (channels >> channel & 1u) != 0; }  // channel 0..15
};

// A list of numbers and ranges, "1-9,11", each from low to high, as the
// ascending numbers it names. Throws RenderError, one line naming what, for
// anything else.
std::vector<int> readNumberList(const std::string& text, int low, int high, const std::string& what);

// The channel bits of a list of channels 1..16.
std::uint16_t readChannelList(const std::string& text);

}  // namespace render
