// The spectrogram in process: a sine lands on its bin at its level, silence on
// the floor, short files still fill every column, the colours rise with the
// level, and the labels' font has a glyph of its own for each character.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PixelText.h"
#include "Spectrogram.h"
#include "SpectrogramPicture.h"
#include "ToolHarness.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kBin12 = kRate * 12 / 512;  // a frequency right on bin 12

// Stereo: a sine of the amplitude on both channels for the first frames, then silence.
std::string writeSine(const std::string& name, int sineFrames, int totalFrames, float amplitude) {
    const std::string path = toolharness::scratch(name);
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> frames(static_cast<std::size_t>(totalFrames) * 2, 0.0f);
    for (int i = 0; i < sineFrames; ++i)
        frames[2 * i] = frames[2 * i + 1] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * kBin12 * i / kRate));
    sf_writef_float(file, frames.data(), totalFrames);
    sf_close(file);
    return path;
}

TEST(Spectrogram, ASineShowsOnItsBinAtItsLevelAndSilenceOnTheFloor) {
    const render::Spectrogram picture = render::analyseAudioFile(writeSine("sine.wav", 44100, 88200, 0.5f));
    for (int column : {10, 250, 480}) {
        EXPECT_NEAR(picture.at(column, 12), -6.02f, 0.1f) << column;  // half of full scale
        EXPECT_NEAR(picture.at(column, 11), -12.04f, 0.2f) << column;  // the Hann window's neighbours
        EXPECT_LT(picture.at(column, 40), -100.0f) << column;
    }
    for (int column : {520, 750, 999})
        for (int bin = 0; bin < render::Spectrogram::kBins; ++bin)
            ASSERT_EQ(picture.at(column, bin), render::Spectrogram::kFloorDecibels) << column << ", " << bin;
}

TEST(Spectrogram, FilesShorterThanTheirColumnsFillEveryColumn) {
    for (int frames : {0, 1, 300, 5000}) {
        const render::Spectrogram picture =
            render::analyseAudioFile(writeSine("short-" + std::to_string(frames) + ".wav", frames, frames, 1.0f));
        ASSERT_EQ(picture.decibels.size(), static_cast<std::size_t>(1000 * 257)) << frames;
        EXPECT_TRUE(std::all_of(picture.decibels.begin(), picture.decibels.end(),
                                [](float level) { return level >= -120.0f && level <= 0.5f; }))
            << frames;
        if (frames >= 300) {
            EXPECT_GT(picture.at(500, 12), -20.0f) << frames;
        }
    }
}

TEST(Spectrogram, RefusesAFileItCannotRead) {
    EXPECT_THROW(render::analyseAudioFile(toolharness::scratch("absent.wav")), std::runtime_error);
}

TEST(SpectrogramPicture, ThousandByTwoFiftySevenWithLowFrequenciesAtTheBottomAndBrighterWhenLouder) {
    render::Spectrogram levels;
    const float steps[] = {-120.0f, -90.0f, -60.0f, -30.0f, 0.0f};
    for (int i = 0; i < 5; ++i) levels.at(100 + i, 0) = steps[i];
    levels.at(300, 256) = 0.0f;
    const std::vector<unsigned char> png = render::spectrogramPng(levels);
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 3), stbi_image_free);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, 1000);
    ASSERT_EQ(height, 257);
    const auto pixel = [&](int x, int y) { return pixels.get() + (y * width + x) * 3; };
    const auto brightness = [&](int x, int y) { return pixel(x, y)[0] + pixel(x, y)[1] + pixel(x, y)[2]; };
    EXPECT_EQ(brightness(100, 256), 0);        // the floor is black
    EXPECT_EQ(brightness(104, 256), 3 * 255);  // full scale is white
    for (int i = 1; i < 5; ++i) EXPECT_GT(brightness(100 + i, 256), brightness(99 + i, 256)) << steps[i];
    EXPECT_EQ(brightness(300, 0), 3 * 255);  // the highest bin is the top row
    EXPECT_EQ(brightness(300, 256), 0);
}

TEST(PixelText, EveryCharacterOfTheLabelsHasAGlyphOfItsOwn) {
    std::vector<std::vector<bool>> glyphs;
    for (char character : std::string("0123456789.:-BCHdksz")) {
        const std::string text(1, character);
        render::RgbImage image(render::textWidth(text, 1), render::kGlyphHeight, {0, 0, 0});
        render::drawText(image, 0, 0, text, 1, {255, 255, 255});
        std::vector<bool> ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ink.push_back(image.at(x, y).red != 0);
        EXPECT_NE(std::count(ink.begin(), ink.end(), true), 0) << character;
        EXPECT_EQ(std::find(glyphs.begin(), glyphs.end(), ink), glyphs.end()) << character;
        glyphs.push_back(ink);
    }
    EXPECT_THROW(render::textWidth("20 Hz?", 1), std::invalid_argument);
    // Text running off the picture is cut, on every side.
    render::RgbImage small(8, 8, {0, 0, 0});
    render::drawText(small, -6, -6, "C10", 2, {255, 255, 255});
    render::drawText(small, 5, 5, "1:00", 2, {255, 255, 255});
    EXPECT_EQ(small.at(7, 7).red, 255);
}

}  // namespace
