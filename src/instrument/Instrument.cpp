/*
 * Format-neutral core of the synthesizer. It holds the parameter store, the engine the product
 * creates and, when windows exist, an editor over the same store. Parameter writes reach the store
 * from any thread but reach the engine only through applyParameterChanges, which beginEvents and
 * render call on the audio thread. That way a block's MIDI and its audio see the same values.
 * midiMessage maps notes onto the compile-time frequency table, offset by kLowestNote.
 */
#include "instrument/Instrument.h"

#include <cmath>
#include <cstring>

#include "instrument/MidiMessage.h"
#include "instrument/NoteTable.h"

namespace quorvel {

namespace {

constexpr float kVelocityScale = 0.007874016f;  // 1/127
constexpr int kLowestNote = 12;                 // the table serves MIDI notes 12 and up

}  // namespace

Instrument::Instrument(const Product& product, ui::WindowFactory* windows, ParameterEditing& edits)
    : description(product),
      parameters(product.parameters),
      voices(product.createEngine(product.parameters)),
      frequencies(noteFrequencies()) {
    if (windows != nullptr) {
        panel = std::make_unique<SynthEditor>(product.panel, product.parameters, parameters, edits, windows);
        panel->refreshAll();
    }
}

Instrument::~Instrument() = default;

bool Instrument::setSampleRate(float rate) {
    // Written as a negated >= so that NaN fails the comparison and is refused; isfinite then
    // rejects infinity.
    if (!(rate >= EngineBase::kMinimumSampleRate) || !std::isfinite(rate)) return false;
    voices->setSampleRate(rate);
    return true;
}

void Instrument::applyParameterChanges() {
    parameters.takeChanges(ParameterStore::Engine,
                           [this](int index, float value) { voices->setParameter(index, value); });
}

void Instrument::beginEvents() { applyParameterChanges(); }

void Instrument::midiMessage(const std::uint8_t* bytes, int frame) {
    const int status = bytes[0] & midi::kStatusMask;
    if (status == midi::kNoteOn || status == midi::kNoteOff) {
        const int midiNote = bytes[1] & midi::kDataMask;
        const int velocity = bytes[2] & midi::kDataMask;
        // Notes below the table are ignored, their note-offs too, so they
        // can neither sound nor release a key that is held.
        if (midiNote < kLowestNote) return;
        // MIDI note 69 becomes engine note 57, which also indexes frequencies[57]; velocity 127
        // scales to 1.0.
        const int note = midiNote - kLowestNote;
        if (status == midi::kNoteOff || velocity == 0)
            voices->noteOff(note, frame);
        else
            voices->noteOn(note, frequencies[note], static_cast<float>(velocity) * kVelocityScale, frame);
    } else if (status == midi::kControlChange) {
        const int controller = bytes[1];
        // Either controller silences every voice; all other controllers are ignored.
        if (controller == midi::kAllNotesOff || controller == midi::kPolyModeOn) voices->allNotesOff();
    }
}

void Instrument::render(float* left, float* right, int frames) {
    applyParameterChanges();
    voices->render(left, right, frames);
}

bool Instrument::setState(const void* data, std::int64_t size) {
    // Only exactly stateSize bytes are accepted: 20 parameters need 80 bytes, and 79 or 81 change
    // nothing.
    if (data == nullptr || size != stateSize()) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < parameters.count(); ++i) {
        float value;
        std::memcpy(&value, bytes + 4 * i, sizeof value);  // the host's bytes may be unaligned
        // set clamps into 0..1 and ignores non-finite values, so stored bytes cannot push a value
        // out of range.
        parameters.set(i, value);
    }
    return true;
}

}  // namespace quorvel
