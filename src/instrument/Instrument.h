// The instrument both products are made of, in no plug-in format: the
// parameter store, the engine, the editor, MIDI messages and the state. A
// format's adapter turns its host's calls into these.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/EngineBase.h"
#include "instrument/Product.h"
#include "interfaces/ParameterEditing.h"
#include "params/ParameterStore.h"
#include "ui/Window.h"

namespace quorvel {

class Instrument {
public:
    // The editor exists only with windows to show it in; its edits go to edits.
    Instrument(const Product& product, ui::WindowFactory* windows, ParameterEditing& edits);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    const Product& product() const { return description; }

    // Set-up: false, and nothing changed, for a rate below the engine's least or not finite.
    bool setSampleRate(float rate);

    // Audio thread. A block's messages, then its frames: the values set since the
    // last block reach the engine before either.
    void beginEvents();
    void midiMessage(const std::uint8_t* bytes, int frame);
    void render(float* left, float* right, int frames);

    // Any thread: clamped into 0..1, values that are not finite ignored.
    void setParameter(int index, float value) { parameters.set(index, value); }
    float parameter(int index) const { return parameters.get(index); }

    // The state: every value as a 32-bit float, in the table's order.
    int stateSize() const { return parameters.count() * 4; }
    // The live values: later changes show through.
    void* liveState() { return parameters.liveValues(); }
    // Any other size is refused, changing nothing.
    bool setState(const void* data, std::int64_t size);

    const EngineBase& engine() const { return *voices; }
    SynthEditor* editor() { return panel.get(); }

private:
    void applyParameterChanges();

    const Product& description;
    ParameterStore parameters;
    std::unique_ptr<EngineBase> voices;
    std::unique_ptr<SynthEditor> panel;  // after the store, which it reads: gone before it
    const float* frequencies;
};

}  // namespace quorvel
