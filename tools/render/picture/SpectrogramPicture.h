#pragma once

#include <vector>

#include "picture/Spectrogram.h"

namespace render {

// The plot has one pixel per column and row, inside margins that hold the
// labelled ticks: notes (C1, C2, ...) on the left, hertz on the right beside a
// scale of the colours in dB, and time (m:ss, or seconds when short) below.
struct PictureLayout {
    int plotLeft, plotTop;
    int width, height;  // of the whole picture
};

PictureLayout pictureLayout(const Spectrogram& spectrogram);

// A PNG of the spectrogram: time left to right, low notes at the bottom, from
// black at the floor through blue, purple, red and yellow to white at full scale.
std::vector<unsigned char> spectrogramPng(const Spectrogram& spectrogram);

}  // namespace render
