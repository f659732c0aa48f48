// A small LV2 host for the tests: a plug-in library loaded from its bundle,
// one instance with every port connected, cycles of events, state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "instrument/Product.h"
#include "support/ScriptRender.h"
#include "hosting/lv2/Lv2UridMap.h"
#include "hosting/vst2/PluginLibrary.h"

namespace lv2host {

using UridMap = hosting::Lv2UridMap;

// The plug-in library of a product's bundle beside the test program, loaded
// afresh: its voices' random generator starts from its seed.
class Lv2Library {
public:
    explicit Lv2Library(const std::string& product);
    const LV2_Descriptor* descriptor() const { return entry; }

private:
    vst2::PluginLibrary library;
    const LV2_Descriptor* entry = nullptr;
};

struct Event {
    std::int64_t frame;
    std::vector<std::uint8_t> bytes;
    std::string type = LV2_MIDI__MidiEvent;
};

// A MIDI message of up to three bytes at frame.
Event midi(std::int64_t frame, std::vector<std::uint8_t> bytes);

// One instance with its control ports at the product's defaults, as a host
// reading the Turtle sets them, switched on.
class Lv2Instance {
public:
    Lv2Instance(const Lv2Library& library, const quorvel::Product& product, double sampleRate);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // The value the plug-in reads from control port of parameter index.
    float& control(int index) { return controls[static_cast<std::size_t>(index)]; }
    // One cycle; either output may be null. The sequence may claim cutBytes
    // fewer than its events fill, cutting the last, and give any time unit.
    void run(std::uint32_t frames, const std::vector<Event>& events, float* left, float* right,
             std::uint32_t cutBytes = 0, std::uint32_t unit = 0);

    // Through the plug-in's state interface, into or out of values.
    struct StoredValue {
        LV2_URID type;
        std::uint32_t flags;
        std::vector<std::uint8_t> bytes;
    };
    using StoredState = std::map<LV2_URID, StoredValue>;
    LV2_State_Status save(StoredState& into);
    LV2_State_Status restore(const StoredState& from);
    UridMap& uris() { return map; }

private:
    const LV2_Descriptor* descriptor;
    UridMap map;
    LV2_Handle handle = nullptr;
    LV2_URID sequenceType, midiType;
    std::vector<float> controls;
    std::vector<std::uint64_t> sequence;  // 64-bit words: the alignment atoms need
};

// The script, played as testhost::renderScript plays it through VST 2: a
// parameter change sets its port before the cycle holding its frame.
testhost::Rendered renderScript(Lv2Instance& instance, const testhost::Script& script);

}  // namespace lv2host
