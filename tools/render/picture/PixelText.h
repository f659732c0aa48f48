// A picture in memory and a small bitmap font of its own to label it, so the
// tool needs no font library on any system.
#pragma once

#include <string>
#include <vector>

namespace render {

struct Rgb {
    unsigned char red, green, blue;
};

class RgbImage {
public:
    RgbImage(int width, int height, Rgb background);

    int width() const { return columns; }
    int height() const { return rows; }
    // Three bytes a pixel, rows from the top.
    const std::vector<unsigned char>& bytes() const { return pixels; }

    Rgb at(int x, int y) const;
    // Pixels outside the picture are left out.
    void set(int x, int y, Rgb colour);
    void fill(int x, int y, int width, int height, Rgb colour);

private:
    int columns, rows;
    std::vector<unsigned char> pixels;
};

// Glyphs are seven units high; each unit is scale pixels square.
constexpr int kGlyphHeight = 7;

// Digits, space and ". : - B C H d k s z": all the axes need. Throws
// std::invalid_argument for any other character.
int textWidth(const std::string& text, int scale);
// The text with its top left corner at (x, y).
void drawText(RgbImage& image, int x, int y, const std::string& text, int scale, Rgb colour);

}  // namespace render
