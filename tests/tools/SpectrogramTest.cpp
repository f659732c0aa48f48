// The spectrogram in process: a sine lands on the row of its note at its level,
// low notes an octave apart stay apart, silence is on the floor, the width
// follows the length, and the picture carries labelled ticks around the plot.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/PixelText.h"
#include "picture/Spectrogram.h"
#include "picture/SpectrogramPicture.h"
#include "ToolHarness.h"

namespace {

// A sine's frequency and its peak amplitude, with full scale being 1.
struct Tone {
    double hertz;
    float amplitude;
};

// A sum of sines for the first frames, then silence; the same on every channel.
std::string writeTones(const std::string& name, int rate, const std::vector<Tone>& tones, int toneFrames,
                       int totalFrames, int channels = 2) {
    const std::string path = toolharness::scratch(name);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Frames are interleaved channel by channel and start zeroed, so every frame after toneFrames
    // is silence.
    std::vector<float> frames(static_cast<std::size_t>(totalFrames) * static_cast<std::size_t>(channels), 0.0f);
    for (int i = 0; i < toneFrames; ++i) {
        double sample = 0.0;
        // The sample index divided by the rate gives the time in seconds, so each tone starts at
        // phase zero.
        for (const Tone& tone : tones) sample += tone.amplitude * std::sin(2.0 * M_PI * tone.hertz * i / rate);
        for (int channel = 0; channel < channels; ++channel)
            frames[static_cast<std::size_t>(i * channels + channel)] = static_cast<float>(sample);
    }
    // Writes the whole buffer, tone then silence, in one call as 32-bit float WAV.
    sf_writef_float(file, frames.data(), totalFrames);
    sf_close(file);
    return path;
}

// Scans every row of a column from the bottom; the strict comparison keeps the lower row when two
// rows are equal.
int loudestRow(const render::Spectrogram& spectrogram, int column) {
    int loudest = 0;
    for (int row = 1; row < spectrogram.axis.rows(); ++row)
        if (spectrogram.at(column, row) > spectrogram.at(column, loudest)) loudest = row;
    return loudest;
}

TEST(Spectrogram, ASineLandsOnTheRowOfItsNoteAtItsLevel) {
    struct Case {
        int rate;
        double hertz;
        int row;  // four a semitone from E0
    } cases[] = {
        {44100, 27.5, 20},   {44100, 55.0, 68},    {44100, 110.0, 116},   {44100, 261.63, 176},
        {44100, 440.0, 212}, {48000, 440.0, 212},  {96000, 440.0, 212},   {8000, 440.0, 212},
        {8000, 3520.0, 356}, {44100, 3520.0, 356}, {44100, 14080.0, 452},
    };
    // Rows run four a semitone from E0. A0 at 27.5 Hz is five semitones up, row 20; A4 at 440 Hz
    // is 53 semitones up, row 212. The row must not depend on the rate.
    for (const Case& c : cases) {
        const std::string name = "sine-" + std::to_string(c.rate) + "-" + std::to_string(c.hertz) + ".wav";
        const render::Spectrogram spectrogram =
            render::analyseAudioFile(writeTones(name, c.rate, {{c.hertz, 0.5f}}, c.rate, c.rate, 1));
        for (int column : {250, 500, 750}) {
            // Columns a quarter, a half and three quarters of the way in, far from the ends of the
            // file.
            EXPECT_EQ(loudestRow(spectrogram, column), c.row)
                << c.rate << " Hz, " << c.hertz << " Hz, column " << column;
            EXPECT_NEAR(spectrogram.at(column, c.row), -6.02f, 0.5f)
                << c.rate << " Hz, " << c.hertz << " Hz";  // half of full scale
        }
    }
}

TEST(Spectrogram, LowNotesAnOctaveApartAreTwoNotes) {
    // Row 92 lies halfway between the rows of the two notes.
    const int rate = 44100, a1 = 68, e2 = 92, a2 = 116;
    const render::Spectrogram both =
        render::analyseAudioFile(writeTones("a1-a2.wav", rate, {{55.0, 0.25f}, {110.0, 0.25f}}, rate, rate));
    const render::Spectrogram low = render::analyseAudioFile(writeTones("a1.wav", rate, {{55.0, 0.5f}}, rate, rate));
    for (int column : {250, 500, 750}) {
        EXPECT_NEAR(both.at(column, a1), -12.04f, 0.5f) << column;
        EXPECT_NEAR(both.at(column, a2), -12.04f, 0.5f) << column;
        EXPECT_LT(both.at(column, e2), -40.0f) << column;  // the fifth between them is dark
        // A lone A1 must leave A2's row dark, so the octave seen in the combined file comes from
        // the second tone and not from the first one's spread.
        EXPECT_LT(low.at(column, a2), -60.0f) << column;
    }
}

TEST(Spectrogram, SilenceAfterTheSoundIsOnTheFloor) {
    // One second of sound in two: from half a window after it ends, every
    // column holds only the floor.
    const render::Spectrogram spectrogram =
        render::analyseAudioFile(writeTones("then-silence.wav", 44100, {{440.0, 1.0f}}, 44100, 88200));
    // Two seconds make 1000 columns, 500 a second, so column 600 is at 1.2 s and column 999 is at
    // the end. The floor must hold exactly, not just approximately.
    for (int column : {600, 750, 999})
        for (int row = 0; row < spectrogram.axis.rows(); ++row)
            ASSERT_EQ(spectrogram.at(column, row), render::Spectrogram::kFloorDecibels) << column << ", " << row;
    // Column 400, at 0.8 s, is still inside the full-scale tone, near 0 dB.
    EXPECT_GT(spectrogram.at(400, 212), -1.0f);
}

TEST(Spectrogram, FilesShorterThanTheirColumnsFillEveryColumn) {
    // From an empty file to ones shorter than a single column's share, the picture still has its
    // full width.
    for (int frames : {0, 1, 300, 5000}) {
        const render::Spectrogram spectrogram = render::analyseAudioFile(
            writeTones("short-" + std::to_string(frames) + ".wav", 44100, {{440.0, 1.0f}}, frames, frames));
        ASSERT_EQ(spectrogram.columns, 1000) << frames;
        ASSERT_EQ(spectrogram.decibels.size(), static_cast<std::size_t>(1000 * spectrogram.axis.rows())) << frames;
        // Every level, including those of an empty file, stays between -120 dB and just above full
        // scale.
        EXPECT_TRUE(std::all_of(spectrogram.decibels.begin(), spectrogram.decibels.end(), [](float level) {
            return level >= -120.0f && level <= 0.5f;
        })) << frames;
        // 300 frames or more are enough for the 440 Hz tone to stand out at the middle column.
        if (frames >= 300) {
            EXPECT_GT(spectrogram.at(500, 212), -40.0f) << frames;
        }
    }
}

TEST(Spectrogram, TheWidthFollowsTheLengthWithinBounds) {
    struct Case {
        double seconds;
        int columns;
    } cases[] = {{0.0, 1000},   {2.0, 1000},   {50.0, 1000},   {51.0, 1020},   {240.0, 4800},
                 {399.0, 7980}, {400.0, 8000}, {3600.0, 8000}, {86400.0, 8000}};
    for (const Case& c : cases) EXPECT_EQ(render::spectrogramColumns(c.seconds), c.columns) << c.seconds;
    // A file's own length, in a mono file at a low rate to stay small.
    const render::Spectrogram spectrogram =
        render::analyseAudioFile(writeTones("long.wav", 8000, {{440.0, 0.5f}}, 8000 * 75, 8000 * 75, 1));
    // 75 s at 20 columns a second gives 1500 columns.
    EXPECT_EQ(spectrogram.columns, 1500);
    EXPECT_DOUBLE_EQ(spectrogram.seconds, 75.0);
    // Column 1400 is 70 s in, still within the tone.
    EXPECT_NEAR(spectrogram.at(1400, 212), -6.02f, 0.5f);
}

TEST(Spectrogram, ColumnsOfALongFileAverageTheirOwnShareOnly) {
    // 80 minutes at 1 kHz: each of the 8000 columns holds two windows side by
    // side. The sound begins halfway through column 4000, which reads half
    // its power.
    const int rate = 1000, frames = 8000 * 600;
    const std::string path = toolharness::scratch("long-silence-then-tone.wav");
    {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        // 16-bit samples keep the 4.8 million frames small.
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        // The block ends before the analysis, so sf_close has run and the file is complete when it
        // is read.
        const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_WRITE, &info), sf_close);
        std::vector<float> samples(static_cast<std::size_t>(frames), 0.0f);
        // Column 4000 starts at frame 4000 × 600 = 2,400,000; the tone starts 300 frames later and
        // fills the column's second half.
        for (int i = frames / 2 + 300; i < frames; ++i)
            samples[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 110.0 * i / rate));
        sf_writef_float(file.get(), samples.data(), frames);
    }
    const render::Spectrogram spectrogram = render::analyseAudioFile(path);
    ASSERT_EQ(spectrogram.columns, 8000);
    EXPECT_DOUBLE_EQ(spectrogram.seconds, 4800.0);
    for (int column : {0, 2000, 3999})
        for (int row = 0; row < spectrogram.axis.rows(); ++row)
            ASSERT_EQ(spectrogram.at(column, row), render::Spectrogram::kFloorDecibels) << column << ", " << row;
    // Row 116 is A2, 110 Hz.
    EXPECT_EQ(loudestRow(spectrogram, 4000), 116);
    // Half the power of -6.02 dB is 3.01 dB lower, -9.03 dB.
    EXPECT_NEAR(spectrogram.at(4000, 116), -9.03f, 0.5f);
    for (int column : {4001, 6000, 7999}) {
        EXPECT_EQ(loudestRow(spectrogram, column), 116) << column;
        EXPECT_NEAR(spectrogram.at(column, 116), -6.02f, 0.5f) << column;
    }
}

TEST(Spectrogram, FilesAtAnyRateGiveAPicture) {
    // From a rate whose whole axis is one row to the highest the tool writes.
    for (int rate : {1, 50, 8000, 384000}) {
        const render::Spectrogram spectrogram = render::analyseAudioFile(
            writeTones("rate-" + std::to_string(rate) + ".wav", rate, {{rate / 4.0, 0.5f}}, rate, rate, 1));
        EXPECT_GE(spectrogram.axis.rows(), 1) << rate;
        EXPECT_DOUBLE_EQ(spectrogram.seconds, 1.0) << rate;
        const std::vector<unsigned char> png = render::spectrogramPng(spectrogram);
        int width = 0, height = 0, channels = 0;
        // Reads only the PNG header, to get its size.
        ASSERT_EQ(stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels), 1)
            << rate;
        EXPECT_EQ(height, render::pictureLayout(spectrogram).height) << rate;
    }
}

TEST(Spectrogram, RefusesAFileItCannotRead) {
    // Nothing was ever written at this scratch path.
    EXPECT_THROW(render::analyseAudioFile(toolharness::scratch("absent.wav")), std::runtime_error);
}

// A decoded PNG; labels and ticks are light on a dark margin.
struct Picture {
    // Decodes to three channels whatever the PNG holds. The unique_ptr frees the decoded buffer
    // once its pixels are copied, and a failed decode throws.
    explicit Picture(const std::vector<unsigned char>& png) {
        int channels = 0;
        const std::unique_ptr<unsigned char, void (*)(void*)> decoded(
            stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 3),
            stbi_image_free);
        if (decoded == nullptr) throw std::runtime_error("not a PNG");
        pixels.assign(decoded.get(),
                      decoded.get() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    }

    // Sum of red, green and blue, from 0 for black to 765 for white; the caller keeps x and y
    // inside the picture.
    int brightness(int x, int y) const {
        const unsigned char* pixel =
            &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
        return pixel[0] + pixel[1] + pixel[2];
    }
    // Outside the picture there is never ink, so a search box may reach past an edge. Inside it,
    // ink is any pixel brighter than middle grey on average.
    bool ink(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && brightness(x, y) > 3 * 128; }

    // Whether the text, as the labels are drawn (two pixels a unit of the
    // font), stands anywhere inside the box.
    bool shows(const std::string& text, int left, int top, int right, int bottom) const {
        constexpr int scale = 2;
        // The stamp is the text drawn white on black at the labels' scale.
        render::RgbImage stamp(render::textWidth(text, scale), render::kGlyphHeight * scale, {0, 0, 0});
        render::drawText(stamp, 0, 0, text, scale, {255, 255, 255});
        // Tries every place where the whole stamp fits inside the box. A place matches only if
        // each stamp pixel agrees with the picture, dark pixels included, so ink touching the text
        // from a tick or another label spoils the match.
        for (int y = top; y + stamp.height() <= bottom; ++y)
            for (int x = left; x + stamp.width() <= right; ++x) {
                bool same = true;
                for (int v = 0; v < stamp.height() && same; ++v)
                    for (int u = 0; u < stamp.width() && same; ++u)
                        same = ink(x + u, y + v) == (stamp.at(u, v).red != 0);
                if (same) return true;
            }
        return false;
    }

    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

TEST(SpectrogramPicture, ThePlotSitsInsideTheMarginsLowNotesAtTheBottomAndBrighterWhenLouder) {
    // Ten seconds in 1000 columns at 44100 Hz, with every level at the floor until set.
    render::Spectrogram levels(1000, 44100, 10.0);
    const int top = levels.axis.rows() - 1;
    const float steps[] = {-120.0f, -90.0f, -60.0f, -30.0f, 0.0f};
    // Row 0 is the lowest note; five levels from the floor up to full scale sit side by side in
    // columns 100 to 104.
    for (int i = 0; i < 5; ++i) levels.at(100 + i, 0) = steps[i];
    levels.at(0, top) = levels.at(999, 0) = 0.0f;
    const Picture picture(render::spectrogramPng(levels));
    const render::PictureLayout layout = render::pictureLayout(levels);
    ASSERT_EQ(picture.width, layout.width);
    ASSERT_EQ(picture.height, layout.height);
    // Row 0 is drawn lowest, at plotTop plus the index of the top row.
    const int bottomY = layout.plotTop + top, rightX = layout.plotLeft + 999;
    const auto brightness = [&](int column, int y) { return picture.brightness(layout.plotLeft + column, y); };
    EXPECT_EQ(brightness(100, bottomY), 0);        // the floor is black
    EXPECT_EQ(brightness(104, bottomY), 3 * 255);  // full scale is white
    for (int i = 1; i < 5; ++i) EXPECT_GT(brightness(100 + i, bottomY), brightness(99 + i, bottomY)) << steps[i];
    // The top row of the first column and the lowest of the last are the
    // plot's corners: the margin begins beside them.
    EXPECT_EQ(brightness(0, layout.plotTop), 3 * 255);
    EXPECT_EQ(brightness(0, bottomY), 0);
    EXPECT_EQ(picture.brightness(rightX, bottomY), 3 * 255);
    // The margin takes the colour of the picture's corner pixel, which is not black.
    const int margin = picture.brightness(0, 0);
    EXPECT_GT(margin, 0);
    EXPECT_EQ(picture.brightness(layout.plotLeft - 1, layout.plotTop), margin);
    EXPECT_EQ(picture.brightness(layout.plotLeft, layout.plotTop - 1), margin);
    EXPECT_EQ(picture.brightness(rightX + 1, bottomY), margin);
    EXPECT_EQ(picture.brightness(rightX, bottomY + 1), margin);
    // Only the plot grows with the length.
    const render::Spectrogram longer(render::spectrogramColumns(240.0), 44100, 240.0);
    const render::PictureLayout longerLayout = render::pictureLayout(longer);
    // 240 s takes 4800 columns, 3800 more than 1000, and the picture widens by exactly that
    // amount.
    EXPECT_EQ(longerLayout.width - layout.width, 3800);
    EXPECT_EQ(longerLayout.height, layout.height);
}

TEST(SpectrogramPicture, EveryCAndRoundFrequencyUnderHalfTheRateHasALabelledTick) {
    struct Case {
        int rate;
        std::vector<std::string> notes, hertz, absent;
    } cases[] = {
        {44100,
         {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"},
         {"50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"},
         {}},
        {8000, {"C1", "C2", "C3", "C4", "C5", "C6", "C7"}, {"50", "100", "200", "500", "1k", "2k"}, {"C8", "5k"}},
    };
    for (const Case& c : cases) {
        const render::Spectrogram levels(1000, c.rate, 10.0);
        const Picture picture(render::spectrogramPng(levels));
        const render::PictureLayout layout = render::pictureLayout(levels);
        const int rows = levels.axis.rows(), plotRight = layout.plotLeft + levels.columns;
        // Picture row of a frequency: rows count up from the bottom of the plot, so the row index
        // is flipped.
        const auto yOf = [&](double hertz) {
            return layout.plotTop + rows - 1 - static_cast<int>(std::lround(render::FrequencyAxis::rowAt(hertz)));
        };
        for (std::size_t octave = 0; octave < c.notes.size(); ++octave) {
            // Octave index 0 is C1: 440 Hz taken down three octaves and nine semitones, about 32.7
            // Hz. Each later index is an octave higher.
            const int y = yOf(440.0 * std::exp2(static_cast<double>(octave) - 3.0 - 9.0 / 12.0));
            EXPECT_TRUE(picture.ink(layout.plotLeft - 1, y)) << c.rate << " " << c.notes[octave];
            // 24 rows are six semitones, so this is the F# below the C, which must have no tick.
            EXPECT_FALSE(picture.ink(layout.plotLeft - 1, y + 24)) << c.rate << " " << c.notes[octave];  // F# has none
            // The note name stands in the left margin, within ten pixels of its tick's height.
            EXPECT_TRUE(picture.shows(c.notes[octave], 0, y - 10, layout.plotLeft, y + 10))
                << c.rate << " " << c.notes[octave];
        }
        for (const std::string& label : c.hertz) {
            // A trailing k scales by 1000; std::stod stops at the k, so "1k" reads as 1.
            const int y = yOf(std::stod(label) * (label.back() == 'k' ? 1000 : 1));
            EXPECT_TRUE(picture.ink(plotRight, y)) << c.rate << " " << label;
            EXPECT_TRUE(picture.shows(label, plotRight, y - 10, plotRight + 50, y + 10)) << c.rate << " " << label;
        }
        // At 8000 Hz half the rate is 4000 Hz, so C8, about 4186 Hz, and 5 kHz get no label on
        // either side.
        for (const std::string& label : c.absent) {
            EXPECT_FALSE(picture.shows(label, 0, 0, layout.plotLeft, picture.height)) << c.rate << " " << label;
            EXPECT_FALSE(picture.shows(label, plotRight, 0, plotRight + 50, picture.height)) << c.rate << " " << label;
        }
    }
}

TEST(SpectrogramPicture, TimeTicksAreRoundAndFarEnoughApartForTheirLabels) {
    struct Case {
        double seconds;
        std::vector<std::pair<int, std::string>> ticks;  // column and label
        int between;                                     // a column with no tick
    } cases[] = {
        {10.0, {{0, "0:00"}, {100, "0:01"}, {900, "0:09"}, {1000, "0:10"}}, 150},
        {0.5, {{0, "0.00s"}, {100, "0.05s"}, {1000, "0.50s"}}, 50},
        {240.0, {{0, "0:00"}, {100, "0:05"}, {1200, "1:00"}, {4800, "4:00"}}, 150},
        {3600.0, {{0, "0:00:00"}, {2000, "0:15:00"}, {8000, "1:00:00"}}, 100},
    };
    // At 10 s there are 100 columns a second and a tick each second. At 0.5 s a tick falls each
    // 0.05 s, labelled in seconds. At 240 s there are 20 columns a second and a tick each 5 s. An
    // hour gets a tick each 15 minutes, with hours shown.
    for (const Case& c : cases) {
        const render::Spectrogram levels(render::spectrogramColumns(c.seconds), 44100, c.seconds);
        const Picture picture(render::spectrogramPng(levels));
        const render::PictureLayout layout = render::pictureLayout(levels);
        // The row just under the plot, where the time ticks are drawn.
        const int axisY = layout.plotTop + levels.axis.rows();
        for (const auto& [column, label] : c.ticks) {
            const int x = layout.plotLeft + column;
            EXPECT_TRUE(picture.ink(x, axisY)) << c.seconds << " " << label;
            // The label stands below the axis, within 40 pixels either side of its tick.
            EXPECT_TRUE(picture.shows(label, x - 40, axisY, x + 40, picture.height)) << c.seconds << " " << label;
        }
        EXPECT_FALSE(picture.ink(layout.plotLeft + c.between, axisY)) << c.seconds;
    }
}

TEST(PixelText, EveryCharacterOfTheLabelsHasAGlyphOfItsOwn) {
    std::vector<std::vector<bool>> glyphs;
    // Each character the labels use must draw some ink and differ from every glyph checked before
    // it.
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
    // Characters outside that set, such as the space and the question mark here, are refused.
    EXPECT_THROW(render::textWidth("20 Hz?", 1), std::invalid_argument);
    // Text running off the picture is cut, on every side.
    render::RgbImage small(8, 8, {0, 0, 0});
    // Starts above and to the left of the picture; the next call runs off the right and bottom
    // edges.
    render::drawText(small, -6, -6, "C10", 2, {255, 255, 255});
    render::drawText(small, 5, 5, "1:00", 2, {255, 255, 255});
    // The bottom-right pixel still receives ink from the clipped text.
    EXPECT_EQ(small.at(7, 7).red, 255);
}

}  // namespace
