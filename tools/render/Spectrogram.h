// How loud each frequency is over the length of an audio file, for a picture:
// columns in time order, bins from 0 Hz up to half the sample rate.
#pragma once

#include <string>
#include <vector>

namespace render {

struct Spectrogram {
    static constexpr int kColumns = 1000;
    static constexpr int kBins = 257;  // a 512-point transform
    static constexpr float kFloorDecibels = -120.0f;

    // Power of all channels in dB against a full-scale sine, never below the floor.
    std::vector<float> decibels = std::vector<float>(kColumns * kBins, kFloorDecibels);

    float& at(int column, int bin) { return decibels[static_cast<std::size_t>(column * kBins + bin)]; }
    float at(int column, int bin) const { return decibels[static_cast<std::size_t>(column * kBins + bin)]; }
};

// Each column averages the windows that cover its share of the file; throws
// RenderError when the file cannot be read.
Spectrogram analyseAudioFile(const std::string& path);

}  // namespace render
