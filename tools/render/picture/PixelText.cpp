/*
 * Keeps an RGB picture as a flat byte array and draws text into it from a built-in bitmap font.
 * Each glyph is a fixed number of rows of '#' and '.', at a width of its own. Text is measured and
 * drawn by looking each character up in the font. Drawing goes only through set, so ink that falls
 * outside the picture is dropped rather than written.
 */
#include "picture/PixelText.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace render {

namespace {

struct Glyph {
    char character;
    std::string_view rows[kGlyphHeight];  // '#' is ink; every row as wide as the glyph
};

// Glyphs differ in width, from two units for '.' and ':' to five for the digits.
constexpr Glyph kFont[] = {
    {' ', {"...", "...", "...", "...", "...", "...", "..."}},
    {'0', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {"..", "..", "..", "..", "..", "##", "##"}},
    {':', {"..", "##", "##", "..", "##", "##", ".."}},
    {'-', {"....", "....", "....", "####", "....", "....", "...."}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
    {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
    {'s', {"....", "....", ".###", "#...", ".##.", "...#", "###."}},
    {'z', {"....", "....", "####", "...#", "..#.", ".#..", "####"}},
};

constexpr bool rowsAgree(const Glyph& glyph) {
    for (const std::string_view& row : glyph.rows)
        if (row.size() != glyph.rows[0].size()) return false;
    return true;
}

constexpr bool fontIsWellFormed() {
    for (const Glyph& glyph : kFont)
        if (!rowsAgree(glyph)) return false;
    return true;
}
// Checked at compile time because glyphWidth reads only the first row, and drawText indexes every
// row by that width.
static_assert(fontIsWellFormed(), "a glyph has rows of different widths");

// A linear search over the font. An unknown character throws, and in drawText the characters
// before it have already been drawn by then.
const Glyph& glyphFor(char character) {
    const Glyph* glyph = std::find_if(std::begin(kFont), std::end(kFont),
                                      [character](const Glyph& candidate) { return candidate.character == character; });
    if (glyph == std::end(kFont)) throw std::invalid_argument(std::string("no glyph for '") + character + "'");
    return *glyph;
}

int glyphWidth(const Glyph& glyph) { return static_cast<int>(glyph.rows[0].size()); }

}  // namespace

// Three bytes a pixel, so a 100 by 50 picture holds 15000 bytes, all set to the background.
RgbImage::RgbImage(int width, int height, Rgb background)
    : columns(width), rows(height), pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    fill(0, 0, width, height, background);
}

Rgb RgbImage::at(int x, int y) const {
    const unsigned char* pixel =
        &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)) * 3];
    return {pixel[0], pixel[1], pixel[2]};
}

void RgbImage::set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= columns || y >= rows) return;
    unsigned char* pixel =
        &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)) * 3];
    pixel[0] = colour.red;
    pixel[1] = colour.green;
    pixel[2] = colour.blue;
}

// Goes through set pixel by pixel, so a rectangle partly outside is clipped, and a zero or
// negative width or height draws nothing.
void RgbImage::fill(int x, int y, int width, int height, Rgb colour) {
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) set(column, row, colour);
}

// One unit of space between glyphs, none after the last.
int textWidth(const std::string& text, int scale) {
    // At scale 2, "10" counts 5 + 1 + 5 + 1 = 12 units. Dropping the trailing space leaves 11,
    // which is 22 pixels. An empty text measures 0.
    int units = 0;
    for (char character : text) units += glyphWidth(glyphFor(character)) + 1;
    return std::max(0, units - 1) * scale;
}

void drawText(RgbImage& image, int x, int y, const std::string& text, int scale, Rgb colour) {
    for (char character : text) {
        const Glyph& glyph = glyphFor(character);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int unit = 0; unit < glyphWidth(glyph); ++unit)
                if (glyph.rows[row][static_cast<std::size_t>(unit)] == '#')
                    image.fill(x + unit * scale, y + row * scale, scale, scale, colour);
        // Advances by the glyph plus one unit of space, the same step textWidth counts.
        x += (glyphWidth(glyph) + 1) * scale;
    }
}

}  // namespace render
