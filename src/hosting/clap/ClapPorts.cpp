/*
 * Reads a CLAP plug-in's audio and note ports into a ClapPorts: the channel count of each input
 * and output port, which output is heard, and the note port that takes events. channelCounts
 * checks each audio port, guarding the record against overrun, requiring a description and 1 to
 * kMostClapChannels channels. scanClapPorts then bounds the channel total, picks the main output
 * and takes the first note input that speaks the CLAP or a MIDI dialect. A plug-in without audio
 * output throws NotHostable; every other failure throws HostError.
 */
#include "hosting/clap/ClapPorts.h"

#include "hosting/clap/ClapRecord.h"
#include "hosting/HostError.h"

namespace hosting {

namespace {

std::vector<std::uint32_t> channelCounts(const clap::Plugin& plugin, const clap::PluginAudioPorts* audio, bool input,
                                         std::uint32_t* mainIndex, const std::string& path) {
    std::vector<std::uint32_t> channels;
    // Without the audio-ports extension both lists stay empty, so scanClapPorts refuses the
    // plug-in as having no audio output.
    if (audio == nullptr) return channels;
    const char* side = input ? "input" : "output";
    const std::uint32_t count = audio->count(&plugin, input);
    if (count > kMostClapPorts)
        throw HostError("'" + path + "' claims " + std::to_string(count) + " audio " + side + " ports; at most " +
                        std::to_string(kMostClapPorts) + " are believed");
    for (std::uint32_t i = 0; i < count; ++i) {
        GuardedRecord<clap::AudioPortInfo> guarded;
        const bool described = audio->get(&plugin, i, input, &guarded.record);
        // Overrun is checked before the result, so a write past the record is reported even when
        // get returns false.
        if (guarded.overrun())
            throw HostError("'" + path + "' wrote past the record of audio " + side + " port " + std::to_string(i));
        if (!described) throw HostError("'" + path + "' describes no audio " + side + " port " + std::to_string(i));
        const clap::AudioPortInfo& info = guarded.record;
        if (info.channelCount == 0 || info.channelCount > kMostClapChannels)
            throw HostError("'" + path + "' has an audio " + side + " port of " + std::to_string(info.channelCount) +
                            " channels; 1 to " + std::to_string(kMostClapChannels) + " can be rendered");
        // Only outputs pass mainIndex. Once it leaves UINT32_MAX it is never changed, so the first
        // port marked main is the one heard.
        if (mainIndex != nullptr && (info.flags & clap::kAudioPortIsMain) != 0 && *mainIndex == UINT32_MAX)
            *mainIndex = i;
        channels.push_back(info.channelCount);
    }
    return channels;
}

}  // namespace

ClapPorts scanClapPorts(const clap::Plugin& plugin, const clap::PluginAudioPorts* audio,
                        const clap::PluginNotePorts* notes, const std::string& path) {
    ClapPorts ports;
    std::uint32_t main = UINT32_MAX;
    ports.inputChannels = channelCounts(plugin, audio, true, nullptr, path);
    ports.outputChannels = channelCounts(plugin, audio, false, &main, path);
    if (ports.outputChannels.empty()) throw NotHostable("'" + path + "' has no audio output");
    std::uint32_t channels = 0;
    // Inputs and outputs are summed together; for example a stereo input and a stereo output give
    // 4.
    for (const auto* side : {&ports.inputChannels, &ports.outputChannels})
        for (const std::uint32_t count : *side) channels += count;
    if (channels > kMostClapChannelsInAll)
        throw HostError("'" + path + "' has " + std::to_string(channels) + " audio channels on its ports; at most " +
                        std::to_string(kMostClapChannelsInAll) + " can be rendered");
    // Without a port marked main, the first is heard.
    ports.mainOutput = main == UINT32_MAX ? 0 : main;

    // Without the note-ports extension noteInputs is 0, so the plug-in is refused below.
    const std::uint32_t noteInputs = notes != nullptr ? notes->count(&plugin, true) : 0;
    // Only the first kMostClapPorts note ports are looked at. Unlike audio ports, one that is not
    // described is skipped rather than refused.
    for (std::uint32_t i = 0; i < noteInputs && i < kMostClapPorts; ++i) {
        GuardedRecord<clap::NotePortInfo> guarded;
        const bool described = notes->get(&plugin, i, true, &guarded.record);
        if (guarded.overrun())
            throw HostError("'" + path + "' wrote past the record of note input port " + std::to_string(i));
        if (!described) continue;
        const clap::NotePortInfo& info = guarded.record;
        const bool clapNotes = (info.supportedDialects & clap::kNoteDialectClap) != 0;
        const bool midi = (info.supportedDialects & (clap::kNoteDialectMidi | clap::kNoteDialectMidiMpe)) != 0;
        if (!clapNotes && !midi) continue;
        // The first port with either dialect wins, and both flags may be set at once.
        ports.notePort = static_cast<std::uint16_t>(i);
        ports.clapNotes = clapNotes;
        ports.takesMidi = midi;
        return ports;
    }
    // The two messages tell a plug-in with no note input port from one whose ports take no usable
    // dialect.
    if (noteInputs == 0) throw HostError("'" + path + "' has no note input port: it cannot be played from MIDI");
    throw HostError("'" + path + "' takes notes in neither the CLAP nor the MIDI 1.0 dialect");
}

}  // namespace hosting
