// Both instruments made in process, each reached only through the AEffect
// record its entry returns, as a host reaches a loaded library.
#pragma once

#include "vst2/Vst2.h"

namespace fuzz {

constexpr int kInstruments = 2;

// 0 for QuorvelMono, 1 for QuorvelPoly.
vst2::PluginEntryProc instrumentEntry(int which);

}  // namespace fuzz
