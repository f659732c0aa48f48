// What tells the two instruments apart; everything else is the Instrument.
#pragma once

#include "editor/SynthEditor.h"
#include "params/ParameterTable.h"

namespace quorvel {

class EngineBase;

inline constexpr char kVendorName[] = "Fen Marlowbus Orchard Sound Studio";

template <typename Engine>
EngineBase* createEngine(const ParameterTable& parameters) {
    return new Engine(parameters);
}

struct Product {
    const char* name;         // effect name and product string
    const char* description;  // one line, for hosts that list plug-ins with one
    int polyphony;            // notes that sound at once
    ParameterTable parameters;
    EngineBase* (*createEngine)(const ParameterTable& parameters);
    PanelLayout panel;
};

}  // namespace quorvel
