#include "formats/lv2/Lv2Plugin.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <lv2/atom/util.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>

#include "formats/lv2/Lv2Features.h"
#include "formats/lv2/Lv2Identity.h"
#include "instrument/MidiMessage.h"

namespace quorvel::lv2 {

namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

std::string pluginUri(const Product& product) { return std::string(kUriPrefix) + product.name; }

Lv2Plugin* Lv2Plugin::create(const Product& product, double sampleRate, const LV2_Feature* const* features) {
    auto* map = static_cast<LV2_URID_Map*>(featureData(features, LV2_URID__map));
    LV2_Log_Logger logger;
    lv2_log_logger_init(&logger, map, static_cast<LV2_Log_Log*>(featureData(features, LV2_LOG__log)));
    if (map == nullptr) {
        lv2_log_error(&logger, "%s: the host offers no URID map, which the plug-in requires\n", product.name);
        return nullptr;
    }
    const Uris uris{map->map(map->handle, LV2_MIDI__MidiEvent), map->map(map->handle, LV2_ATOM__Chunk),
                    map->map(map->handle, kStateKey)};
    Lv2Plugin* plugin;
    try {
        plugin = new Lv2Plugin(product, uris);
    } catch (const std::bad_alloc&) {
        lv2_log_error(&logger, "%s: out of memory\n", product.name);
        return nullptr;
    }
    if (!plugin->instrument.setSampleRate(static_cast<float>(sampleRate))) {
        lv2_log_error(&logger, "%s: cannot run at a sample rate of %g Hz\n", product.name, sampleRate);
        delete plugin;
        return nullptr;
    }
    return plugin;
}

Lv2Plugin::Lv2Plugin(const Product& product, const Uris& uris) : instrument(product, nullptr, *this), uris(uris) {
    for (int i = 0; i < product.parameters.count(); ++i) controlBits[i] = bitsOf(instrument.parameter(i));
}

void Lv2Plugin::connectPort(std::uint32_t port, void* data) {
    switch (port) {
    case kMidiIn:
        midiIn = static_cast<const LV2_Atom_Sequence*>(data);
        return;
    case kLeftOut:
        left = static_cast<float*>(data);
        return;
    case kRightOut:
        right = static_cast<float*>(data);
        return;
    default:
        if (instrument.product().parameters.contains(static_cast<int>(port - kFirstParameter)))
            controls[port - kFirstParameter] = static_cast<const float*>(data);
    }
}

void Lv2Plugin::run(std::uint32_t frames) {
    readControlPorts();
    instrument.beginEvents();
    sendMidi(static_cast<int>(std::min<std::uint32_t>(frames, INT_MAX)));
    // Without both buffers the engine keeps its time; the events wait for the next cycle.
    if (left == nullptr || right == nullptr) return;
    for (std::uint32_t done = 0; done < frames;) {
        const auto piece = std::min<std::uint32_t>(frames - done, INT_MAX);
        instrument.render(left + done, right + done, static_cast<int>(piece));
        done += piece;
    }
}

// Compared as bits, so a port left at NaN is not stored again every cycle.
void Lv2Plugin::readControlPorts() {
    for (int i = 0; i < instrument.product().parameters.count(); ++i) {
        if (controls[i] == nullptr) continue;
        const float value = *controls[i];
        if (bitsOf(value) == controlBits[i]) continue;
        controlBits[i] = bitsOf(value);
        instrument.setParameter(i, value);
    }
}

// Each event at its frame, kept inside the cycle and never before the one
// before it, so no note is lost or reordered whatever times the host wrote.
// Times count in frames: hosts often leave the sequence's unit unwritten, so
// it is never read.
void Lv2Plugin::sendMidi(int cycleFrames) {
    if (midiIn == nullptr) return;
    const int lastFrame = std::max(cycleFrames - 1, 0);
    const auto* body = reinterpret_cast<const std::uint8_t*>(&midiIn->body);
    const std::uint32_t size = midiIn->atom.size;
    int previous = 0;
    for (std::uint32_t offset = sizeof(LV2_Atom_Sequence_Body); offset + sizeof(LV2_Atom_Event) <= size;) {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body + offset);
        const std::uint32_t length = event->body.size;
        if (length > size - offset - sizeof(LV2_Atom_Event)) return;  // runs past the sequence
        offset += lv2_atom_pad_size(sizeof(LV2_Atom_Event) + length);
        if (event->body.type != uris.midiEvent || length == 0 || length > 3) continue;
        std::uint8_t message[3] = {0, 0, 0};
        std::memcpy(message, event + 1, length);
        const std::uint32_t needed = midi::messageLength(message[0]);
        if (needed == 0 || length < needed) continue;
        const int frame = static_cast<int>(std::clamp<std::int64_t>(event->time.frames, previous, lastFrame));
        instrument.midiMessage(message, frame);
        previous = frame;
    }
}

// A copy, so a value set meanwhile cannot change the bytes while the host copies them.
// The floats are in the machine's order, as in the VST 2 chunk: every target is little-endian.
LV2_State_Status Lv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    float values[param::kMaxCount];
    const int count = instrument.product().parameters.count();
    for (int i = 0; i < count; ++i) values[i] = instrument.parameter(i);
    return store(handle, uris.stateKey, values, sizeof(float) * static_cast<std::size_t>(count), uris.chunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(handle, uris.stateKey, &size, &type, &flags);
    if (data == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != uris.chunk) return LV2_STATE_ERR_BAD_TYPE;
    if (size > static_cast<std::size_t>(INT_MAX) || !instrument.setState(data, static_cast<std::int64_t>(size)))
        return LV2_STATE_ERR_UNKNOWN;
    return LV2_STATE_SUCCESS;
}

}  // namespace quorvel::lv2
