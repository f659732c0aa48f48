// The instrument as an LV2 plug-in: ports, cycles and state of the format
// turned into the instrument's calls. No editor: the user interface is a
// library of its own.
#pragma once

#include <cstdint>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "instrument/Instrument.h"

namespace quorvel::lv2 {

// The one state property: every value, the bytes of the VST 2 chunk.
constexpr char kStateKey[] = "urn:quorvel:state";

std::string pluginUri(const Product& product);

class Lv2Plugin final : private ParameterEditing {
public:
    // Null, with a message through the host's log (or stderr), without the URID
    // map, at a rate the engine refuses, or when memory runs out.
    static Lv2Plugin* create(const Product& product, double sampleRate, const LV2_Feature* const* features);

    void connectPort(std::uint32_t port, void* data);
    // Control ports, then the cycle's MIDI events, then its frames; allocates,
    // locks and calls the system for none of it.
    void run(std::uint32_t frames);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    // A missing property, another type or another size is refused, changing nothing.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    struct Uris {
        LV2_URID midiEvent, chunk, stateKey;
    };

    Lv2Plugin(const Product& product, const Uris& uris);

    void readControlPorts();
    void sendMidi(int cycleFrames);

    // Without an editor nothing is edited here.
    void beginEdit(int /*index*/) override {}
    void setFromEditor(int /*index*/, float /*value*/) override {}
    void endEdit(int /*index*/) override {}

    Instrument instrument;
    const Uris uris;
    const LV2_Atom_Sequence* midiIn = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    const float* controls[param::kMaxCount] = {};
    // The bits each control port held last cycle: only a change is stored.
    std::uint32_t controlBits[param::kMaxCount] = {};
};

}  // namespace quorvel::lv2
