// What an LV2 plug-in's description promises that changes how a check judges it.
#pragma once

#include <string>

namespace validate {

// It declares lv2:hardRTCapable: nothing in run() may allocate or block.
// True when the description cannot be read, so nothing is excused.
bool promisesHardRealtime(const std::string& argument);

}  // namespace validate
