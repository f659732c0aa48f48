// How loud each frequency is over the length of an audio file, for a picture:
// columns in time order, rows on a musical (logarithmic) frequency axis.
#pragma once

#include <string>
#include <vector>

namespace render {

// Rows a quarter of a semitone apart, so every note of equal temperament
// (A4 = 440 Hz) is the centre of a row: row 0 is E0 (20.6 Hz), the top row the
// last whose band ends at or under half the sample rate.
class FrequencyAxis {
public:
    static constexpr int kRowsPerSemitone = 4;

    explicit FrequencyAxis(double sampleRate);

    int rows() const { return count; }
    // The frequency at a row's centre (row 0.5 is the edge between rows 0 and 1).
    static double frequencyAt(double row);
    // Where a frequency lies, in rows: its row is the nearest whole number.
    static double rowAt(double frequency);

private:
    int count;
};

// Columns for a file this long: twenty a second, so phrases show, within
// 1000 (short files) and 8000 (an hour stays a picture one can open).
int spectrogramColumns(double seconds);

struct Spectrogram {
    static constexpr float kFloorDecibels = -120.0f;

    Spectrogram(int columns, double sampleRate, double seconds);

    int columns;
    FrequencyAxis axis;
    double seconds;  // the file's length, which the columns share equally
    // Power of all channels in dB against a full-scale sine, never below the
    // floor; a column's rows side by side, lowest first.
    std::vector<float> decibels;

    float& at(int column, int row) { return decibels[index(column, row)]; }
    float at(int column, int row) const { return decibels[index(column, row)]; }

private:
    std::size_t index(int column, int row) const {
        return static_cast<std::size_t>(column) * static_cast<std::size_t>(axis.rows()) + static_cast<std::size_t>(row);
    }
};

// Each column averages the windows that cover its share of the file, reading
// it once from start to end; throws RenderError when it cannot be read.
Spectrogram analyseAudioFile(const std::string& path);

}  // namespace render
