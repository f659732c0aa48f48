// A CLAP plug-in's audio and note ports as hosts read them before they
// connect anything: each described, ids unique, channel counts that fit the
// port's type, one main port a side, in-place pairs that exist, dialects
// that the port supports.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Check.h"
#include "OpenHosted.h"
#include "hosting/clap/ClapRecord.h"

namespace validate {

namespace {

// Upper bound for both the number of ports a side may declare and the channel count of one audio
// port; a value above it fails as out of reason instead of being looped over.
constexpr std::uint32_t kMostPorts = 1024;

std::string side(bool isInput) { return isInput ? "input" : "output"; }

// By side: each port's id, and the id of the port it pairs in place with.
struct AudioSide {
    // Every id seen on this side. A second insert of the same id returns false, which is how
    // duplicates are caught, and the opposite side's in-place pairs are looked up here.
    std::set<clap::Id> ids;
    std::map<std::uint32_t, clap::Id> pairs;  // by index
};

// Walks one side's audio ports in index order. Each port must describe itself into a guarded
// record. Returns the ids and pairs, so the caller can resolve pairs across sides once both sides
// are read.
AudioSide checkAudioSide(const clap::Plugin& plugin, const clap::PluginAudioPorts& audio, bool isInput) {
    AudioSide found;
    const std::uint32_t count = audio.count(&plugin, isInput);
    require(count <= kMostPorts, std::to_string(count) + " audio " + side(isInput) + "s");
    int mains = 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::string name = "audio " + side(isInput) + " " + std::to_string(index);
        // The guard around the record lets a write beyond the struct's end be caught after get
        // returns, apart from get's own answer.
        hosting::GuardedRecord<clap::AudioPortInfo> guarded;
        require(audio.get(&plugin, index, isInput, &guarded.record), "no description of " + name);
        require(!guarded.overrun(), "wrote past the record of " + name);
        const clap::AudioPortInfo& info = guarded.record;
        require(found.ids.insert(info.id).second, name + " has the id " + std::to_string(info.id) + " of another");
        require(info.channelCount >= 1 && info.channelCount <= kMostPorts,
                name + " has " + std::to_string(info.channelCount) + " channels");
        // A null type skips the type check. Only the mono and stereo names are tied to a count, 1
        // and 2, so any other type passes with any count from 1 to kMostPorts.
        if (info.portType != nullptr) {
            const bool mono = std::strcmp(info.portType, clap::kPortMono) == 0;
            const bool stereo = std::strcmp(info.portType, clap::kPortStereo) == 0;
            require(
                !(mono && info.channelCount != 1) && !(stereo && info.channelCount != 2),
                name + " is of the type " + info.portType + " with " + std::to_string(info.channelCount) + " channels");
        }
        // Counted before the require, so the failure lands on the second port flagged main,
        // whatever its index.
        if ((info.flags & clap::kAudioPortIsMain) != 0) ++mains;
        require(mains <= 1, "more than one main audio " + side(isInput));
        // Ports whose pair is kInvalidId stay out of the map, so only declared pairs are resolved
        // later.
        if (info.inPlacePair != clap::kInvalidId) found.pairs[index] = info.inPlacePair;
    }
    return found;
}

// The note-side counterpart: ids must be unique within the side, and the dialect fields are
// checked as bit masks. Nothing is returned, since note ports have no cross-side pairs.
void checkNoteSide(const clap::Plugin& plugin, const clap::PluginNotePorts& notes, bool isInput) {
    const std::uint32_t count = notes.count(&plugin, isInput);
    require(count <= kMostPorts, std::to_string(count) + " note " + side(isInput) + "s");
    std::set<clap::Id> ids;
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::string name = "note " + side(isInput) + " " + std::to_string(index);
        hosting::GuardedRecord<clap::NotePortInfo> guarded;
        require(notes.get(&plugin, index, isInput, &guarded.record), "no description of " + name);
        require(!guarded.overrun(), "wrote past the record of " + name);
        const clap::NotePortInfo& info = guarded.record;
        require(ids.insert(info.id).second, name + " has the id " + std::to_string(info.id) + " of another");
        require(info.supportedDialects != 0, name + " supports no dialect");
        const std::uint32_t preferred = info.preferredDialect;
        // The preferred dialect must be exactly one bit, and one the port supports. p & (p - 1)
        // clears the lowest set bit: 4 & 3 is 0 and passes, while 6 & 5 is 4, meaning two bits,
        // and fails. 0 is excluded first, because 0 & anything is 0.
        require(preferred != 0 && (preferred & (preferred - 1)) == 0 && (preferred & info.supportedDialects) != 0,
                name + " prefers the dialects " + std::to_string(preferred) + ", not one it supports");
    }
}

void ports(CheckContext& context) {
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    const clap::Plugin& plugin = proxy->record();
    // Each extension is fetched and null-checked on its own, so a plug-in may offer either kind.
    // The check is skipped only when both are null.
    const auto* audio = static_cast<const clap::PluginAudioPorts*>(plugin.getExtension(&plugin, clap::kExtAudioPorts));
    const auto* notes = static_cast<const clap::PluginNotePorts*>(plugin.getExtension(&plugin, clap::kExtNotePorts));
    if (audio == nullptr && notes == nullptr) throw CheckSkipped("declares no ports");
    if (audio != nullptr) {
        // Both sides are read before any pair is resolved, because an output's pair names an input
        // id and an input's pair names an output id.
        const AudioSide inputs = checkAudioSide(plugin, *audio, true);
        const AudioSide outputs = checkAudioSide(plugin, *audio, false);
        // Each pair is looked up only among the opposite side's ids, so an id that exists solely
        // on the same side still fails.
        for (const auto& [index, pair] : outputs.pairs)
            require(inputs.ids.count(pair) == 1, "audio output " + std::to_string(index) +
                                                     " pairs in place with the input id " + std::to_string(pair) +
                                                     ", which it does not have");
        for (const auto& [index, pair] : inputs.pairs)
            require(outputs.ids.count(pair) == 1, "audio input " + std::to_string(index) +
                                                      " pairs in place with the output id " + std::to_string(pair) +
                                                      ", which it does not have");
    }
    if (notes != nullptr) {
        checkNoteSide(plugin, *notes, true);
        checkNoteSide(plugin, *notes, false);
    }
}

}  // namespace

void addClapPortChecks(std::vector<Check>& checks) { checks.push_back({"clap.ports", 1, ports}); }

}  // namespace validate
