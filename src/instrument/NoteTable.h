#pragma once

namespace quorvel {

// Equal-tempered frequency of MIDI note k in hertz, entry 69 at 440 Hz.
// Made by repeated multiplication, as the instruments were tuned, at compile time.
const float* noteFrequencies();

}  // namespace quorvel
