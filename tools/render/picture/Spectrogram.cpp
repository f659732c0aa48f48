#include "picture/Spectrogram.h"

#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "process/RenderError.h"

namespace render {

namespace {

const double kLowestNote = 440.0 * std::exp2(-53.0 / 12.0);  // E0
constexpr int kColumnsPerSecond = 20;
constexpr int kFewestColumns = 1000;
constexpr int kMostColumns = 8000;

// Windows of frames moving forward through the file, zero outside it: the
// file is read once from start to end, never sought, so a compressed one
// decodes each block once.
class WindowReader {
public:
    explicit WindowReader(const std::string& path) : path(path) {
        file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) fail();
        // The shortest power of two that holds a sixth of a second (8192
        // frames at 44.1 and 48 kHz): long enough to tell low notes apart.
        while (window < info.samplerate / 6) window *= 2;
        frames.resize(static_cast<std::size_t>(window * info.channels));
    }
    ~WindowReader() { sf_close(file); }
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    sf_count_t length() const { return info.frames; }
    int channels() const { return info.channels; }
    int sampleRate() const { return info.samplerate; }
    int windowFrames() const { return window; }

    // Interleaved frames from start on; start never moves back.
    const std::vector<float>& read(sf_count_t start) {
        const sf_count_t kept = filled ? std::clamp<sf_count_t>(begin + window - start, 0, window) : 0;
        const auto keptSamples = static_cast<std::ptrdiff_t>(kept * info.channels);
        std::move(frames.end() - keptSamples, frames.end(), frames.begin());
        std::fill(frames.begin() + keptSamples, frames.end(), 0.0f);
        begin = start;
        filled = true;
        const sf_count_t first = std::max<sf_count_t>(start + kept, 0);
        const sf_count_t last = std::min<sf_count_t>(start + window, info.frames);
        if (first >= last) return frames;
        skipTo(first);
        position += sf_readf_float(file, frames.data() + (first - start) * info.channels, last - first);
        return frames;
    }

private:
    [[noreturn]] void fail() const { throw RenderError("cannot read '" + path + "' to draw its spectrogram"); }

    // Reads on to the frame, dropping what falls between two windows.
    void skipTo(sf_count_t frame) {
        while (position < frame) {
            const sf_count_t count = std::min<sf_count_t>(frame - position, window);
            dropped.resize(static_cast<std::size_t>(count * info.channels));
            const sf_count_t got = sf_readf_float(file, dropped.data(), count);
            if (got <= 0) return;  // a file shorter than its header says: the rest reads as silence
            position += got;
        }
    }

    std::string path;
    SF_INFO info{};
    SNDFILE* file;
    int window = 256;
    sf_count_t position = 0;  // of the file
    sf_count_t begin = 0;     // of the frames held
    bool filled = false;
    std::vector<float> frames;
    std::vector<float> dropped;
};

// A Hann-windowed transform of one channel, padded with as many zeros as the
// window is long, so the spectrum is sampled finely enough to interpolate
// between bins; power scaled so a full-scale sine on a bin reads 1.
class PowerSpectrum {
public:
    explicit PowerSpectrum(int windowFrames)
        : window(windowFrames),
          length(2 * windowFrames),
          input(fftwf_alloc_real(static_cast<std::size_t>(length)), fftwf_free),
          output(fftwf_alloc_complex(static_cast<std::size_t>(bins())), fftwf_free),
          plan(fftwf_plan_dft_r2c_1d(length, input.get(), output.get(), FFTW_ESTIMATE), fftwf_destroy_plan),
          shape(static_cast<std::size_t>(window)) {
        for (int i = 0; i < window; ++i)
            shape[static_cast<std::size_t>(i)] = 0.5f - 0.5f * std::cos(2.0f * 3.14159265f * i / window);
    }

    int bins() const { return length / 2 + 1; }
    int transformLength() const { return length; }

    // Adds the power of one channel of interleaved frames to sums.
    void add(const std::vector<float>& frames, int channel, int channels, std::vector<double>& sums) {
        float* samples = input.get();
        for (int i = 0; i < window; ++i)
            samples[i] = frames[static_cast<std::size_t>(i * channels + channel)] * shape[static_cast<std::size_t>(i)];
        std::fill(samples + window, samples + length, 0.0f);
        fftwf_execute(plan.get());
        const double fullScale = window / 4.0;  // the peak of a unit sine under a Hann window
        for (int bin = 0; bin < bins(); ++bin) {
            const double re = output.get()[bin][0], im = output.get()[bin][1];
            sums[static_cast<std::size_t>(bin)] += (re * re + im * im) / (fullScale * fullScale);
        }
    }

private:
    int window;
    int length;
    std::unique_ptr<float, void (*)(void*)> input;
    std::unique_ptr<fftwf_complex, void (*)(void*)> output;
    std::unique_ptr<fftwf_plan_s, void (*)(fftwf_plan)> plan;
    std::vector<float> shape;
};

// What each row reads of a spectrum: the level at its centre, interpolated
// between the bins around it (all that rows narrower than a bin have, low
// down), or the loudest bin of its band when that is louder (wide rows, high up).
class RowsFromBins {
public:
    RowsFromBins(const FrequencyAxis& axis, double binHertz, int bins) : bins(bins) {
        const auto binAt = [&](double row) { return FrequencyAxis::frequencyAt(row) / binHertz; };
        const auto firstBinFrom = [&](double row) {
            return static_cast<int>(std::min<double>(std::ceil(binAt(row)), bins));
        };
        for (int row = 0; row < axis.rows(); ++row)
            rows.push_back({binAt(row), firstBinFrom(row - 0.5), firstBinFrom(row + 0.5)});
    }

    void read(const std::vector<double>& power, float* levels) const {
        for (const Row& row : rows) {
            double loudest = 0.0;
            for (int bin = row.firstBin; bin < row.endBin; ++bin)
                loudest = std::max(loudest, power[static_cast<std::size_t>(bin)]);
            *levels++ = std::max(interpolate(power, row.centre), decibels(loudest));
        }
    }

private:
    struct Row {
        double centre;  // in bins
        int firstBin, endBin;
    };

    static float decibels(double power) {
        return std::max(Spectrogram::kFloorDecibels, static_cast<float>(10.0 * std::log10(power)));
    }

    // A cubic through the levels of the four bins around the position: smooth
    // where one bin spans several rows, and it peaks between bins.
    float interpolate(const std::vector<double>& power, double position) const {
        const int below = static_cast<int>(std::floor(position));
        const float t = static_cast<float>(position - below);
        const auto at = [&](int bin) {
            return decibels(power[static_cast<std::size_t>(std::clamp(bin, 0, bins - 1))]);
        };
        const float p0 = at(below - 1), p1 = at(below), p2 = at(below + 1), p3 = at(below + 2);
        const float level =
            p1 + 0.5f * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
        return std::max(Spectrogram::kFloorDecibels, level);
    }

    int bins;
    std::vector<Row> rows;
};

}  // namespace

FrequencyAxis::FrequencyAxis(double sampleRate)
    : count(std::max(1, static_cast<int>(std::floor(rowAt(std::max(sampleRate / 2, kLowestNote)) + 0.5)))) {}

double FrequencyAxis::frequencyAt(double row) { return kLowestNote * std::exp2(row / (12.0 * kRowsPerSemitone)); }

double FrequencyAxis::rowAt(double frequency) { return 12.0 * kRowsPerSemitone * std::log2(frequency / kLowestNote); }

int spectrogramColumns(double seconds) {
    return static_cast<int>(
        std::lround(std::clamp(seconds * kColumnsPerSecond, double{kFewestColumns}, double{kMostColumns})));
}

Spectrogram::Spectrogram(int columns, double sampleRate, double seconds)
    : columns(columns),
      axis(sampleRate),
      seconds(seconds),
      decibels(static_cast<std::size_t>(columns) * static_cast<std::size_t>(axis.rows()), kFloorDecibels) {}

Spectrogram analyseAudioFile(const std::string& path) {
    WindowReader reader(path);
    const sf_count_t length = reader.length();
    const double seconds = static_cast<double>(length) / reader.sampleRate();
    Spectrogram result(spectrogramColumns(seconds), reader.sampleRate(), seconds);
    PowerSpectrum spectrum(reader.windowFrames());
    const RowsFromBins rows(result.axis, static_cast<double>(reader.sampleRate()) / spectrum.transformLength(),
                            spectrum.bins());
    const sf_count_t window = reader.windowFrames();
    std::vector<double> sums(static_cast<std::size_t>(spectrum.bins()));
    for (int column = 0; column < result.columns && length > 0; ++column) {
        const sf_count_t begin = length * column / result.columns;
        const sf_count_t end = length * (column + 1) / result.columns;
        // A short share gets one window around its middle (the hop is then the
        // share, and windows overlap); a long one as many side by side as it holds.
        const sf_count_t windows = std::max<sf_count_t>(1, (end - begin) / window);
        const sf_count_t step = (end - begin) / windows;
        std::fill(sums.begin(), sums.end(), 0.0);
        for (sf_count_t i = 0; i < windows; ++i) {
            const std::vector<float>& frames = reader.read(begin + i * step + step / 2 - window / 2);
            for (int channel = 0; channel < reader.channels(); ++channel)
                spectrum.add(frames, channel, reader.channels(), sums);
        }
        const double count = static_cast<double>(windows * reader.channels());
        for (double& sum : sums) sum /= count;
        rows.read(sums, &result.at(column, 0));
    }
    return result;
}

}  // namespace render
