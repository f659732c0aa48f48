/*
 * Owns the buffers an LV2 instance's ports are connected to, sized by port kind for the largest
 * block: samples for audio, CV and unknown ports, atom storage for event ports, and the caller's
 * controls vector for control ports. The constructor checks the total against a fixed cap before
 * allocating anything. connect() hands every buffer to the instance, prepare() readies each
 * block's inputs and output sequences, and stereo() then reads the first one or two audio outputs.
 */
#include "hosting/lv2/Lv2Buffers.h"

#include <algorithm>

#include "hosting/FileBytes.h"
#include "hosting/HostError.h"

namespace hosting {

namespace {

// Room for thousands of events a cycle; an input grows when a cycle needs more.
constexpr std::size_t kAtomBytes = 64 * 1024;
// A port of a kind the host does not know gets this many zero bytes at least.
constexpr std::size_t kUnknownPortBytes = 64 * 1024;
// All buffers together: a plug-in's description alone (its port count, an
// rsz:minimumSize) may not make the host take more.
constexpr std::size_t kMaxBufferBytes = 256u << 20;

// Control ports need no bytes here, since they point into controls; with 4096 frames an audio port
// takes 16384 bytes and an atom port at least 65536.
std::size_t bufferBytes(const Lv2Port& port, std::size_t frames) {
    switch (port.kind) {
    case Lv2Port::Kind::Audio:
    case Lv2Port::Kind::Cv:
        return frames * sizeof(float);
    case Lv2Port::Kind::Atom:
        return std::max(kAtomBytes, port.minimumSize);
    case Lv2Port::Kind::Other:
        return std::max(frames * sizeof(float), kUnknownPortBytes);
    case Lv2Port::Kind::Control:
        break;
    }
    return 0;
}

// Each port is tested alone and then against the running total, so the sum cannot pass the cap
// untested; the message names the port at which the total crossed it.
void refuseOversized(const std::vector<Lv2Port>& ports, std::size_t frames) {
    std::size_t total = 0;
    for (const Lv2Port& port : ports) {
        const std::size_t bytes = bufferBytes(port, frames);
        if (bytes > kMaxBufferBytes || total + bytes > kMaxBufferBytes)
            throw HostError("the LV2 plug-in's ports ask for more than " + sizeText(kMaxBufferBytes) +
                            " of buffers (port '" + port.symbol + "' " +
                            (port.minimumSize > kAtomBytes
                                 ? "alone asks for " + std::to_string(port.minimumSize) + " bytes, its rsz:minimumSize"
                                 : "is one of " + std::to_string(ports.size())) +
                            "); more is refused");
        total += bytes;
    }
}

}  // namespace

Lv2Buffers::Lv2Buffers(const std::vector<Lv2Port>& ports, std::vector<float>& controls, int maxFrames)
    : ports(ports), controls(controls), samples(ports.size()), atoms(ports.size()) {
    const auto frames = static_cast<std::size_t>(maxFrames);
    refuseOversized(ports, frames);
    for (const Lv2Port& port : ports) {
        switch (port.kind) {
        case Lv2Port::Kind::Audio:
            // Audio outputs are remembered in port order; stereo() takes the first two.
            if (!port.input) audioOutputs.push_back(port.index);
            [[fallthrough]];
        case Lv2Port::Kind::Cv:
            samples[port.index].assign(frames, 0.0f);
            break;
        case Lv2Port::Kind::Atom:
            // Atom storage is counted in 8-byte units, rounded up: 65536 bytes give 8192 units and
            // a minimumSize of 100001 gives 12501.
            atoms[port.index].assign((std::max(kAtomBytes, port.minimumSize) + 7) / 8, 0);
            break;
        case Lv2Port::Kind::Other:
            // An unknown port gets at least 16384 floats, whatever the block size.
            samples[port.index].assign(std::max(frames, kUnknownPortBytes / sizeof(float)), 0.0f);
            break;
        case Lv2Port::Kind::Control:
            break;
        }
    }
}

void Lv2Buffers::connect(LilvInstance* instance) {
    for (const Lv2Port& port : ports) {
        // Control ports are bound to the caller's controls entry of the same index, so writing
        // that entry changes what the plug-in reads.
        void* data = port.kind == Lv2Port::Kind::Control ? static_cast<void*>(&controls[port.index])
                     : port.kind == Lv2Port::Kind::Atom  ? static_cast<void*>(atoms[port.index].data())
                                                         : static_cast<void*>(samples[port.index].data());
        lilv_instance_connect_port(instance, port.index, data);
    }
}

void Lv2Buffers::prepare(LilvInstance* instance, Lv2Sequences& sequences, int frames, const SongPosition* position,
                         const std::vector<BlockEvent>& events) {
    // One empty list shared by every atom input that does not take MIDI.
    static const std::vector<BlockEvent> kNone;
    bool midiTaken = false;
    for (const Lv2Port& port : ports) {
        std::vector<float>& buffer = samples[port.index];
        if (port.kind == Lv2Port::Kind::Atom && !port.input) {
            sequences.offerOutput(atoms[port.index]);
        } else if (port.kind == Lv2Port::Kind::Atom) {
            // One input hears the MIDI: the first that takes it.
            const bool midi = port.midi && !midiTaken;
            midiTaken = midiTaken || midi;
            // A port is given the position only when it is flagged for it; when writeInput returns
            // true, the port is connected again to its buffer's current data.
            if (sequences.writeInput(atoms[port.index], port.position ? position : nullptr, midi ? events : kNone))
                lilv_instance_connect_port(instance, port.index, atoms[port.index].data());
        } else if (port.input && (port.kind == Lv2Port::Kind::Audio || port.kind == Lv2Port::Kind::Cv)) {
            // Audio and CV inputs are silenced for this block's frames; outputs are left for the
            // plug-in to write.
            std::fill(buffer.begin(), buffer.begin() + frames, 0.0f);
        }
    }
}

StereoBlock Lv2Buffers::stereo() const {
    // Left is the first audio output; with only one, it is sent to both sides.
    const float* left = samples[audioOutputs[0]].data();
    return {left, audioOutputs.size() >= 2 ? samples[audioOutputs[1]].data() : left};
}

void Lv2Buffers::fillAudioOutputs(float value) {
    // Fills whole buffers, not just one block's frames.
    for (std::uint32_t port : audioOutputs) std::fill(samples[port].begin(), samples[port].end(), value);
}

}  // namespace hosting
