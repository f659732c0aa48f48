// A CLAP plug-in's audio and note ports as a render uses them: the main
// output (its first two channels heard), scratch channels for the other
// outputs, silence for the inputs, and the note port and dialect events go
// to. Each count the plug-in gives is bounded; what cannot be rendered is
// refused with a HostError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clap/Clap.h"

namespace hosting {

constexpr std::uint32_t kMostClapChannels = 64;        // on one port
constexpr std::uint32_t kMostClapPorts = 64;           // in one direction
constexpr std::uint32_t kMostClapChannelsInAll = 256;  // on all ports: each block's buffers hold them

struct ClapPorts {
    std::vector<std::uint32_t> inputChannels, outputChannels;  // by port index
    std::uint32_t mainOutput = 0;                              // index
    std::uint16_t notePort = 0;                                // index of the note input events go to
    bool clapNotes = false;                                    // its dialect: note events, else MIDI
    bool takesMidi = false;                                    // MIDI events reach it (controllers, sysex)
};

// Tables may be null (no such extension); a table with a missing function is refused.
ClapPorts scanClapPorts(const clap::Plugin& plugin, const clap::PluginAudioPorts* audio,
                        const clap::PluginNotePorts* notes, const std::string& path);

}  // namespace hosting
