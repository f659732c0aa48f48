/*
 * Turns a Spectrogram into a PNG with one pixel for each column and row of the analysis, coloured
 * by a palette from the floor to full scale. The plot is framed by note and hertz ticks, a colour
 * scale with decibel labels, and time ticks below. spectrogramPng takes its margins from
 * pictureLayout and draws the plot. It then draws the labels through Axes, which holds the image
 * and layout and places ticks around the plot. Last, it encodes the image into memory with
 * stb_image_write.
 */
#include "picture/SpectrogramPicture.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "picture/PixelText.h"
#include "process/RenderError.h"

namespace render {

namespace {

constexpr int kScale = 2;  // pixels a unit of the font
constexpr int kLabelHeight = kGlyphHeight * kScale;
constexpr int kTick = 5;
constexpr int kGap = 4;  // between a tick and its label
constexpr int kLeftMargin = 52;
constexpr int kTopMargin = 28;
constexpr int kBottomMargin = 32;
constexpr int kHertzWidth = 42;  // ticks and labels right of the plot
constexpr int kScaleGap = 20;
constexpr int kScaleWidth = 12;
// With these widths the right margin is 135 pixels, holding the hertz labels, a gap, the colour
// scale, its ticks and its decibel labels.
constexpr int kRightMargin = kHertzWidth + kScaleGap + kScaleWidth + kTick + kGap + 52;
constexpr int kMinTickSpacing = 90;  // pixels between time ticks, room for "1:00:00"
constexpr Rgb kBackground{32, 32, 32};
constexpr Rgb kInk{215, 215, 215};

struct Stop {
    float at;  // 0 at the floor, 1 at full scale
    float red, green, blue;
};

constexpr Stop kPalette[] = {
    {0.00f, 0, 0, 0},    {0.15f, 10, 10, 80},  {0.35f, 90, 20, 140},   {0.55f, 200, 30, 60},
    {0.70f, 240, 70, 0}, {0.85f, 255, 190, 0}, {1.00f, 255, 255, 255},
};

Rgb colour(float decibels) {
    // The floor of -120 dB maps to 0 and 0 dB to 1. -60 dB gives 0.5, between the stops at 0.35
    // and 0.55, so mix is 0.75 and red is 90 + 0.75 × 110, rounded to 173.
    const float level = std::clamp(1.0f - decibels / Spectrogram::kFloorDecibels, 0.0f, 1.0f);
    // The search starts past the first stop so that a lower stop always exists. It stops short of
    // the last stop, so a level above 0.85 falls back on that stop.
    const Stop* upper = std::find_if(std::begin(kPalette) + 1, std::end(kPalette) - 1,
                                     [level](const Stop& stop) { return level <= stop.at; });
    const Stop& lower = upper[-1];
    const float mix = (level - lower.at) / (upper->at - lower.at);
    const auto channel = [mix](float from, float to) {
        return static_cast<unsigned char>(from + mix * (to - from) + 0.5f);
    };
    return {channel(lower.red, upper->red), channel(lower.green, upper->green), channel(lower.blue, upper->blue)};
}

// Ticks out of the plot's edges, each with its label beyond it.
class Axes {
public:
    Axes(RgbImage& image, const PictureLayout& layout, const Spectrogram& spectrogram)
        : image(image), layout(layout), columns(spectrogram.columns), rows(spectrogram.axis.rows()) {}

    // A label is centred on its row; rows count up from the bottom of the plot.
    void left(int row, const std::string& label) {
        const int y = rowY(row), x = layout.plotLeft - kTick;
        image.fill(x, y, kTick, 1, kInk);
        drawText(image, x - kGap - textWidth(label, kScale), y - kLabelHeight / 2, label, kScale, kInk);
    }

    void right(int offset, int row, const std::string& label) {
        const int y = rowY(row), x = layout.plotLeft + columns + offset;
        image.fill(x, y, kTick, 1, kInk);
        drawText(image, x + kTick + kGap, y - kLabelHeight / 2, label, kScale, kInk);
    }

    void bottom(int x, const std::string& label) {
        const int y = layout.plotTop + rows;
        image.fill(x, y, 1, kTick, kInk);
        // Labels near either end are pushed back inside the picture rather than cut off.
        const int textX = std::clamp(x - textWidth(label, kScale) / 2, 0, layout.width - textWidth(label, kScale));
        drawText(image, textX, y + kTick + kGap, label, kScale, kInk);
    }

    // A heading centred over a column of the right margin.
    void heading(int offset, int width, const std::string& text) {
        const int x = layout.plotLeft + columns + offset + (width - textWidth(text, kScale)) / 2;
        drawText(image, x, (layout.plotTop - kLabelHeight) / 2 - 2, text, kScale, kInk);
    }

    // Row 0 is the plot's bottom pixel row, at plotTop + rows - 1.
    int rowY(int row) const { return layout.plotTop + rows - 1 - row; }

private:
    RgbImage& image;
    const PictureLayout& layout;
    int columns, rows;
};

void drawPlot(RgbImage& image, const PictureLayout& layout, const Spectrogram& spectrogram) {
    const int rows = spectrogram.axis.rows();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < spectrogram.columns; ++column)
            image.set(layout.plotLeft + column, layout.plotTop + rows - 1 - row, colour(spectrogram.at(column, row)));
}

// Every C on the left, round numbers of hertz on the right.
void drawFrequencies(Axes& axes, const Spectrogram& spectrogram) {
    const auto rowOf = [](double frequency) { return static_cast<int>(std::lround(FrequencyAxis::rowAt(frequency))); };
    // c(4) is 440 Hz lowered by nine semitones, about 261.6 Hz. C0 lies 16 rows below row 0 (E0)
    // and is skipped, so the labels start at C1 on row 32 and stop at the first C above the top
    // row.
    const auto c = [](int octave) { return 440.0 * std::exp2(octave - 4 - 9.0 / 12.0); };
    const int rows = spectrogram.axis.rows();
    for (int octave = 0; rowOf(c(octave)) < rows; ++octave)
        if (rowOf(c(octave)) >= 0) axes.left(rowOf(c(octave)), "C" + std::to_string(octave));
    for (int hertz : {50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000}) {
        const int row = rowOf(hertz);
        if (row >= 0 && row < rows)
            axes.right(0, row, hertz < 1000 ? std::to_string(hertz) : std::to_string(hertz / 1000) + "k");
    }
    axes.heading(kTick + kGap, kHertzWidth - kTick - kGap, "Hz");
}

// The colours from the floor at the bottom to full scale at the top.
void drawColourScale(RgbImage& image, Axes& axes, const PictureLayout& layout, const Spectrogram& spectrogram) {
    // The scale stands right of the hertz labels, with its bottom row at the floor and its top row
    // at 0 dB. A single row shows full scale, which also avoids dividing by zero.
    const int rows = spectrogram.axis.rows(), left = layout.plotLeft + spectrogram.columns + kHertzWidth + kScaleGap;
    const float floor = Spectrogram::kFloorDecibels;
    for (int row = 0; row < rows; ++row)
        image.fill(left, axes.rowY(row), kScaleWidth, 1, colour(rows > 1 ? floor - floor * row / (rows - 1) : 0.0f));
    for (int decibels = 0; decibels >= floor; decibels -= 20)
        axes.right(kHertzWidth + kScaleGap + kScaleWidth,
                   static_cast<int>(std::lround((rows - 1) * (1.0 - decibels / floor))), std::to_string(decibels));
    axes.heading(kHertzWidth + kScaleGap - 8, kScaleWidth + 16, "dB");
}

std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// m:ss (h:mm:ss past an hour) for whole seconds, seconds and decimals below.
std::string timeLabel(std::int64_t milliseconds, std::int64_t interval, bool hours) {
    const std::int64_t seconds = milliseconds / 1000;
    if (interval < 1000) {
        const int decimals = interval >= 100 ? 1 : interval >= 10 ? 2 : 3;
        // The decimals follow the interval: 500 ms gives one, 50 ms two and 5 ms three. Adding
        // 1000 keeps leading zeros, so 1050 ms at a 50 ms interval reads "1.05s".
        return std::to_string(seconds) + "." + std::to_string(1000 + milliseconds % 1000).substr(1, decimals) + "s";
    }
    if (hours)
        return std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
    return std::to_string(seconds / 60) + ":" + twoDigits(seconds % 60);
}

// Ticks at the shortest round interval that leaves room between labels.
void drawTimes(Axes& axes, const PictureLayout& layout, const Spectrogram& spectrogram) {
    // A zero or unknown length gets a single tick at the start.
    if (!(spectrogram.seconds > 0)) {
        axes.bottom(layout.plotLeft, "0:00");
        return;
    }
    const double pixelsPerMillisecond = spectrogram.columns / (spectrogram.seconds * 1000);
    std::int64_t interval = 1;
    for (std::int64_t next : {2,     5,     10,    20,    50,     100,    200,    500,    1000,    2000,   5000,
                              10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000, 1800000, 3600000}) {
        // The first interval in the list that leaves enough room is taken, or it keeps doubling
        // past an hour if none does. A 60 s file on 1200 columns has 0.02 pixels a millisecond. At
        // that rate 2000 ms gives 40 pixels and 5000 ms is the first to reach 100, so ticks fall
        // every 0:05 up to 1:00.
        if (interval * pixelsPerMillisecond >= kMinTickSpacing) break;
        interval = next;
    }
    while (interval * pixelsPerMillisecond < kMinTickSpacing) interval *= 2;
    const double end = spectrogram.seconds * 1000;
    // A tick at the very end lands on the pixel just right of the last column.
    for (std::int64_t at = 0; at <= end; at += interval)
        axes.bottom(layout.plotLeft + static_cast<int>(at * pixelsPerMillisecond),
                    timeLabel(at, interval, spectrogram.seconds >= 3600));
}

// Called by stb_image_write with each piece of encoded output, which is appended to the vector
// passed as context.
void append(void* context, void* data, int size) {
    std::vector<unsigned char>& png = *static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    png.insert(png.end(), bytes, bytes + size);
}

}  // namespace

// Fixed margins around a plot of one pixel per column and per row, so 1200 columns and 400 rows
// make a picture 1387 by 460.
PictureLayout pictureLayout(const Spectrogram& spectrogram) {
    return {kLeftMargin, kTopMargin, kLeftMargin + spectrogram.columns + kRightMargin,
            kTopMargin + spectrogram.axis.rows() + kBottomMargin};
}

std::vector<unsigned char> spectrogramPng(const Spectrogram& spectrogram) {
    const PictureLayout layout = pictureLayout(spectrogram);
    RgbImage image(layout.width, layout.height, kBackground);
    Axes axes(image, layout, spectrogram);
    drawPlot(image, layout, spectrogram);
    drawFrequencies(axes, spectrogram);
    drawColourScale(image, axes, layout, spectrogram);
    drawTimes(axes, layout, spectrogram);
    std::vector<unsigned char> png;
    // stbi_write_png_to_func returns 0 when it fails. The stride is three bytes times the width,
    // since RgbImage stores its rows without padding.
    if (stbi_write_png_to_func(append, &png, layout.width, layout.height, 3, image.bytes().data(), layout.width * 3) ==
        0)
        throw RenderError("cannot encode the spectrogram as PNG");
    return png;
}

}  // namespace render
