#pragma once

#include <vector>

#include "Spectrogram.h"

namespace render {

// A PNG of the spectrogram, one pixel per column and bin: time left to right,
// 0 Hz at the bottom, from black at the floor through blue, purple, red and
// yellow to white at full scale.
std::vector<unsigned char> spectrogramPng(const Spectrogram& spectrogram);

}  // namespace render
