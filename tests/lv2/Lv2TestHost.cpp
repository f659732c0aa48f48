/*
 * A small LV2 host for the tests. Lv2Library opens a product's bundle library and takes its first
 * descriptor. Lv2Instance instantiates that descriptor with the URID map as its only feature,
 * connects the MIDI input to one preallocated buffer and each control port to an entry of
 * controls, then activates. Each run rewrites the buffer with that cycle's events and connects the
 * outputs; save and restore pass a std::map through the state interface via the callbacks below,
 * and renderScript drives run block by block.
 */
#include "lv2/Lv2TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include "formats/lv2/Lv2Identity.h"

namespace lv2host {

// The library sits at <product>.lv2/<product>.so beside the test program; a failed load throws
// with the loader's own message.
Lv2Library::Lv2Library(const std::string& product)
    : library(vst2::besideExecutable(product + ".lv2/" + product + ".so")) {
    if (!library.isLoaded()) throw std::runtime_error(library.error());
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    const auto function = reinterpret_cast<Entry>(dlsym(library.nativeHandle(), "lv2_descriptor"));
    if (function == nullptr) throw std::runtime_error("no lv2_descriptor in " + product);
    // Index 0: the library's first plug-in.
    entry = function(0);
}

Event midi(std::int64_t frame, std::vector<std::uint8_t> bytes) { return Event{frame, std::move(bytes)}; }

// sequence holds 8192 64-bit words, 65536 bytes, shared by every cycle's events.
Lv2Instance::Lv2Instance(const Lv2Library& library, const quorvel::Product& product, double sampleRate)
    : descriptor(library.descriptor()), sequence(8192) {
    // Mapped now, so a cycle's own work allocates nothing.
    sequenceType = map.map(LV2_ATOM__Sequence);
    midiType = map.map(LV2_MIDI__MidiEvent);
    const LV2_Feature mapFeature{LV2_URID__map, map.mapInterface()};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    handle = descriptor->instantiate(descriptor, sampleRate, "", features);
    if (handle == nullptr) throw std::runtime_error("instantiate refused");
    // controls gets all its entries before any port is connected and never grows afterwards, so
    // the addresses handed to connect_port stay valid for the instance's life.
    for (const quorvel::ParameterRow& row : product.parameters) controls.push_back(row.defaultValue);
    // The MIDI input is connected once; run rewrites the same buffer in place.
    descriptor->connect_port(handle, quorvel::lv2::kMidiIn, sequence.data());
    for (std::size_t i = 0; i < controls.size(); ++i)
        descriptor->connect_port(handle, quorvel::lv2::kFirstParameter + static_cast<std::uint32_t>(i), &controls[i]);
    descriptor->activate(handle);
}

Lv2Instance::~Lv2Instance() {
    descriptor->deactivate(handle);
    descriptor->cleanup(handle);
}

void Lv2Instance::run(std::uint32_t frames, const std::vector<Event>& events, float* left, float* right,
                      std::uint32_t cutBytes, std::uint32_t unit) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(sequence.data());
    // Zeroed in full each cycle, so no byte of an earlier, longer sequence lingers past this one's
    // end.
    std::memset(bytes, 0, sequence.size() * sizeof(std::uint64_t));
    auto* header = reinterpret_cast<LV2_Atom_Sequence*>(bytes);
    header->atom.type = sequenceType;
    header->body.unit = unit;
    // Events start right after the 16-byte sequence header.
    std::size_t offset = sizeof(LV2_Atom_Sequence);
    for (const Event& event : events) {
        auto* atomEvent = reinterpret_cast<LV2_Atom_Event*>(bytes + offset);
        atomEvent->time.frames = event.frame;
        // MIDI reuses the URID mapped in the constructor; any other type is mapped here, inside
        // the cycle.
        atomEvent->body.type = event.type == LV2_MIDI__MidiEvent ? midiType : map.map(event.type.c_str());
        atomEvent->body.size = static_cast<std::uint32_t>(event.bytes.size());
        std::memcpy(atomEvent + 1, event.bytes.data(), event.bytes.size());
        // Each event is padded to 8 bytes: a 3-byte MIDI event takes 16 + 3 = 19 bytes, padded to
        // 24.
        offset += lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Event) + event.bytes.size()));
    }
    // The atom's size counts everything after its 8-byte header: two 3-byte events end at offset
    // 64, giving 56, and a cutBytes of 6 claims 50.
    header->atom.size = static_cast<std::uint32_t>(offset - sizeof(LV2_Atom)) - cutBytes;
    // Reconnected on every cycle, as each call may bring other buffers.
    descriptor->connect_port(handle, quorvel::lv2::kLeftOut, left);
    descriptor->connect_port(handle, quorvel::lv2::kRightOut, right);
    descriptor->run(handle, frames);
}

namespace {

// Copies the value into the map under its key, replacing any earlier value there.
LV2_State_Status storeValue(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                            std::uint32_t type, std::uint32_t flags) {
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    (*static_cast<Lv2Instance::StoredState*>(handle))[key] = {type, flags, {bytes, bytes + size}};
    return LV2_STATE_SUCCESS;
}

const void* retrieveValue(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                          std::uint32_t* flags) {
    const auto& state = *static_cast<const Lv2Instance::StoredState*>(handle);
    const auto found = state.find(key);
    // An absent key answers null and leaves size, type and flags unwritten.
    if (found == state.end()) return nullptr;
    *size = found->second.bytes.size();
    *type = found->second.type;
    *flags = found->second.flags;
    // An empty vector's data() may be null, which would read as absent; this byte gives a non-null
    // answer with size 0.
    static const std::uint8_t nothing = 0;  // an empty value is still there
    return found->second.bytes.empty() ? &nothing : found->second.bytes.data();
}

const LV2_State_Interface& stateInterface(const LV2_Descriptor* descriptor) {
    const void* data = descriptor->extension_data(LV2_STATE__interface);
    if (data == nullptr) throw std::runtime_error("no state interface");
    return *static_cast<const LV2_State_Interface*>(data);
}

}  // namespace

LV2_State_Status Lv2Instance::save(StoredState& into) {
    return stateInterface(descriptor)
        .save(handle, storeValue, &into, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
}

LV2_State_Status Lv2Instance::restore(const StoredState& from) {
    // The callback handle is a plain void pointer, hence the const_cast; retrieveValue only reads
    // through it.
    return stateInterface(descriptor).restore(handle, retrieveValue, const_cast<StoredState*>(&from), 0, nullptr);
}

testhost::Rendered renderScript(Lv2Instance& instance, const testhost::Script& script) {
    testhost::Rendered out;
    out.left.resize(static_cast<std::size_t>(script.totalFrames));
    out.right.resize(static_cast<std::size_t>(script.totalFrames));
    std::size_t next = 0;
    std::size_t blockIndex = 0;
    for (int start = 0; start < script.totalFrames; ++blockIndex) {
        // Block sizes repeat in order and the last block is cut to what remains: with {256, 100}
        // blocks start at 0, 256, 356, 612, and an event at frame 3000 falls in the block from
        // 2848, at offset 152.
        const int frames =
            std::min(script.blockSizes[blockIndex % script.blockSizes.size()], script.totalFrames - start);
        std::vector<Event> events;
        // Takes script events in order while they fall before this block's end, so the script must
        // list them by frame.
        for (; next < script.events.size() && script.events[next].frame < start + frames; ++next) {
            const testhost::ScriptEvent& event = script.events[next];
            // Status 0 marks a parameter change: it sets the port before run, so it holds for the
            // whole block, not from its own frame.
            if (event.status == 0)
                instance.control(event.paramIndex) = event.paramValue;
            else
                events.push_back(midi(event.frame - start, {event.status, event.data1, event.data2}));
        }
        const auto at = static_cast<std::size_t>(start);
        instance.run(static_cast<std::uint32_t>(frames), events, &out.left[at], &out.right[at]);
        start += frames;
    }
    return out;
}

}  // namespace lv2host
