// What the LV2 edition publishes and can never change: URIs and port numbers.
#pragma once

#include <cstdint>

namespace quorvel::lv2 {

// A product's plug-in is kUriPrefix + its name ("urn:quorvel:QuorvelMono"),
// its user interface that URI + kUiSuffix.
constexpr char kUriPrefix[] = "urn:quorvel:";
constexpr char kUiSuffix[] = ":ui";

// The MIDI input, the two outputs, then one control port per parameter in the
// product's table order.
enum Port : std::uint32_t { kMidiIn = 0, kLeftOut = 1, kRightOut = 2, kFirstParameter = 3 };

}  // namespace quorvel::lv2
