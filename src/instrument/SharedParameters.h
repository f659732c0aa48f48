// The rows both products' parameter tables share: the same index, name,
// default and place on the panel in QuorvelMono and QuorvelPoly.
#pragma once

#include "params/ParameterTable.h"

namespace quorvel::shared {

// Each helper places a control in one panel column at height y, leaving the place's last field
// null.
constexpr PanelPlace oscillatorAt(int y) { return {PanelColumn::Oscillator, y, nullptr}; }
constexpr PanelPlace filterAt(int y) { return {PanelColumn::Filter, y, nullptr}; }
constexpr PanelPlace amplifierAt(int y) { return {PanelColumn::Amplifier, y, nullptr}; }

// Each row fixes a parameter's index, panel label, default in 0..1 and panel place. Both products
// take these rows unchanged, so a change here changes both.
constexpr ParameterRow kDetune{param::Detune, "Detune", 0.85f, oscillatorAt(30)};
constexpr ParameterRow kAmpAttack{param::AmpAttack, "Attack", 0.01f, amplifierAt(30)};
constexpr ParameterRow kAmpDecay{param::AmpDecay, "Decay", 0.38f, amplifierAt(50)};
constexpr ParameterRow kAmpSustain{param::AmpSustain, "Sustain", 0.45f, amplifierAt(70)};
constexpr ParameterRow kAmpRelease{param::AmpRelease, "Release", 0.09f, amplifierAt(90)};
// In the filter column, the envelope takes heights 30 to 90, depth 120, then Cut 150, Res 170 and
// Flt Vel 200, so heights must stay distinct there.
constexpr ParameterRow kCut{param::Cut, "Cut", 0.33f, filterAt(150)};
constexpr ParameterRow kRes{param::Res, "Res", 0.0f, filterAt(170)};
// Two columns each have an Attack through Release row; the label repeats and only the column tells
// them apart.
constexpr ParameterRow kFilterAttack{param::FilterAttack, "Attack", 0.01f, filterAt(30)};
constexpr ParameterRow kFilterDecay{param::FilterDecay, "Decay", 0.32f, filterAt(50)};
constexpr ParameterRow kFilterSustain{param::FilterSustain, "Sustain", 0.025f, filterAt(70)};
constexpr ParameterRow kFilterRelease{param::FilterRelease, "Release", 0.215f, filterAt(90)};
constexpr ParameterRow kEnvDepth{param::EnvDepth, "Env Dpth", 0.275f, filterAt(120)};
constexpr ParameterRow kAmpVelocity{param::AmpVelocity, "Amp Vel", 0.565f, amplifierAt(120)};
constexpr ParameterRow kFilterVelocity{param::FilterVelocity, "Flt Vel", 0.815f, filterAt(200)};
// Volume ends the amplifier column below its velocity row at 120.
constexpr ParameterRow kVolume{param::Volume, "Volume", 0.375f, amplifierAt(150)};
// Only its place in the oscillator column differs between the products.
constexpr ParameterRow harshAt(int y) { return {param::Harsh, "Harsh", 0.01f, oscillatorAt(y)}; }

}  // namespace quorvel::shared
