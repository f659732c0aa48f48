/*
 * Turns a spectrogram into PNG bytes held in memory. Each bin's level in decibels is placed
 * between the floor and full scale, and the colour is blended from the two palette stops around
 * it. The rows are filled from the highest bin down, and stb_image_write encodes them through a
 * callback that appends to a byte vector.
 */
#include "SpectrogramPicture.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstddef>

#include "RenderError.h"

namespace render {

namespace {

struct Stop {
    float at;  // 0 at the floor, 1 at full scale
    float red, green, blue;
};

// The stops rise in `at` from 0 to 1. `colour` relies on the first stop sitting at 0 and the last
// at 1.
constexpr Stop kPalette[] = {
    {0.00f, 0, 0, 0},       {0.15f, 10, 10, 80},  {0.35f, 90, 20, 140}, {0.55f, 200, 30, 60},
    {0.70f, 240, 70, 0},    {0.85f, 255, 190, 0}, {1.00f, 255, 255, 255},
};

void colour(float decibels, unsigned char* pixel) {
    // The floor maps to 0 and 0 dB to 1, so -60 dB gives 0.5. Anything louder than full scale
    // clamps to 1.
    const float level = std::clamp(1.0f - decibels / Spectrogram::kFloorDecibels, 0.0f, 1.0f);
    // The search skips the first stop, so `upper[-1]` always exists. When no stop matches, the end
    // bound makes `upper` the last stop.
    const Stop* upper = std::find_if(std::begin(kPalette) + 1, std::end(kPalette) - 1,
                                     [level](const Stop& stop) { return level <= stop.at; });
    const Stop& lower = upper[-1];
    // For -60 dB, level 0.5 falls between 0.35 and 0.55, so mix is 0.75 and red becomes 90 + 0.75
    // × 110 + 0.5, which truncates to 173.
    const float mix = (level - lower.at) / (upper->at - lower.at);
    // Every channel lies between two non-negative stop values, so adding 0.5 before truncating
    // rounds to the nearest byte.
    pixel[0] = static_cast<unsigned char>(lower.red + mix * (upper->red - lower.red) + 0.5f);
    pixel[1] = static_cast<unsigned char>(lower.green + mix * (upper->green - lower.green) + 0.5f);
    pixel[2] = static_cast<unsigned char>(lower.blue + mix * (upper->blue - lower.blue) + 0.5f);
}

// stb_image_write may call this several times, and each call adds its bytes after those already
// written.
void append(void* context, void* data, int size) {
    std::vector<unsigned char>& png = *static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    png.insert(png.end(), bytes, bytes + size);
}

}  // namespace

std::vector<unsigned char> spectrogramPng(const Spectrogram& spectrogram) {
    constexpr int width = Spectrogram::kColumns, height = Spectrogram::kBins;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 3));
    // PNG rows run top to bottom, so row 0 takes the highest bin (256) and the last row takes 0
    // Hz.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            colour(spectrogram.at(column, height - 1 - row), &pixels[static_cast<std::size_t>((row * width + column) * 3)]);
    std::vector<unsigned char> png;
    // The stride is three bytes per pixel across the full width, and a return of 0 means encoding
    // failed.
    if (stbi_write_png_to_func(append, &png, width, height, 3, pixels.data(), width * 3) == 0)
        throw RenderError("cannot encode the spectrogram as PNG");
    return png;
}

}  // namespace render
