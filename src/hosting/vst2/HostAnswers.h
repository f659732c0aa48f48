// What the tools' hosts say about themselves when a plug-in asks.
#pragma once

#include "vst2/Vst2.h"

namespace vst2 {

// audioMasterCanDo: events out, MIDI events and time information, nothing else.
VstIntPtr hostCanDo(const void* question);
// audioMasterGetVendorString and audioMasterGetProductString: the tool's name.
VstIntPtr hostName(void* buffer, const char* name);

}  // namespace vst2
