/*
 * Holds the module handle shared across the plug-in; it starts out null.
 */
#include "formats/vst2/ModuleInstance.h"

namespace quorvel {

void* moduleInstance = nullptr;

}  // namespace quorvel
