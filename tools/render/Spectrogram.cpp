#include "Spectrogram.h"

#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "RenderError.h"

namespace render {

namespace {

constexpr int kWindow = 2 * (Spectrogram::kBins - 1);
constexpr sf_count_t kLongestSkip = 1 << 16;  // frames read and dropped rather than sought past

// Windows of frames from anywhere in the file, zero outside it. Seeks only
// backwards or far ahead: a compressed file decodes a block for each seek.
class WindowReader {
public:
    explicit WindowReader(const std::string& path) : path(path) {
        file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) fail();
        frames.resize(static_cast<std::size_t>(kWindow * info.channels));
    }
    ~WindowReader() { sf_close(file); }
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    sf_count_t length() const { return info.frames; }
    int channels() const { return info.channels; }

    // Interleaved frames from start on.
    const std::vector<float>& read(sf_count_t start) {
        std::fill(frames.begin(), frames.end(), 0.0f);
        const sf_count_t first = std::max<sf_count_t>(start, 0);
        const sf_count_t last = std::min<sf_count_t>(start + kWindow, info.frames);
        if (first >= last) return frames;
        moveTo(first);
        float* into = frames.data() + (first - start) * info.channels;
        position += sf_readf_float(file, into, last - first);
        return frames;
    }

private:
    [[noreturn]] void fail() const { throw RenderError("cannot read '" + path + "' to draw its spectrogram"); }

    void moveTo(sf_count_t frame) {
        if (frame < position || frame - position > kLongestSkip) {
            position = sf_seek(file, frame, SEEK_SET);
            if (position != frame) fail();
            return;
        }
        dropped.resize(static_cast<std::size_t>((frame - position) * info.channels));
        position += sf_readf_float(file, dropped.data(), frame - position);
    }

    std::string path;
    SF_INFO info{};
    SNDFILE* file;
    sf_count_t position = 0;
    std::vector<float> frames;
    std::vector<float> dropped;
};

// A Hann-windowed transform of one channel; power scaled so a full-scale sine
// on a bin reads 1.
class PowerSpectrum {
public:
    PowerSpectrum()
        : input(fftwf_alloc_real(kWindow), fftwf_free),
          output(fftwf_alloc_complex(Spectrogram::kBins), fftwf_free),
          plan(fftwf_plan_dft_r2c_1d(kWindow, input.get(), output.get(), FFTW_ESTIMATE), fftwf_destroy_plan) {
        for (int i = 0; i < kWindow; ++i) window[i] = 0.5f - 0.5f * std::cos(2.0f * 3.14159265f * i / kWindow);
    }

    // Adds the power of one channel of interleaved frames to sums.
    void add(const std::vector<float>& frames, int channel, int channels, std::vector<double>& sums) {
        for (int i = 0; i < kWindow; ++i) input.get()[i] = frames[static_cast<std::size_t>(i * channels + channel)] * window[i];
        fftwf_execute(plan.get());
        constexpr double kFullScale = kWindow / 4.0;  // the peak of a unit sine under a Hann window
        for (int bin = 0; bin < Spectrogram::kBins; ++bin) {
            const double re = output.get()[bin][0], im = output.get()[bin][1];
            sums[static_cast<std::size_t>(bin)] += (re * re + im * im) / (kFullScale * kFullScale);
        }
    }

private:
    std::unique_ptr<float, void (*)(void*)> input;
    std::unique_ptr<fftwf_complex, void (*)(void*)> output;
    std::unique_ptr<fftwf_plan_s, void (*)(fftwf_plan)> plan;
    float window[kWindow];
};

}  // namespace

Spectrogram analyseAudioFile(const std::string& path) {
    WindowReader reader(path);
    PowerSpectrum spectrum;
    Spectrogram result;
    const sf_count_t length = reader.length();
    std::vector<double> sums(Spectrogram::kBins);
    for (int column = 0; column < Spectrogram::kColumns && length > 0; ++column) {
        const sf_count_t begin = length * column / Spectrogram::kColumns;
        const sf_count_t end = length * (column + 1) / Spectrogram::kColumns;
        // A short file gives each column one window around its middle; a long
        // one as many side by side as its share holds.
        const sf_count_t windows = std::max<sf_count_t>(1, (end - begin) / kWindow);
        const sf_count_t step = (end - begin) / windows;
        std::fill(sums.begin(), sums.end(), 0.0);
        for (sf_count_t i = 0; i < windows; ++i) {
            const std::vector<float>& frames = reader.read(begin + i * step + step / 2 - kWindow / 2);
            for (int channel = 0; channel < reader.channels(); ++channel)
                spectrum.add(frames, channel, reader.channels(), sums);
        }
        const double count = static_cast<double>(windows * reader.channels());
        for (int bin = 0; bin < Spectrogram::kBins; ++bin) {
            const double power = sums[static_cast<std::size_t>(bin)] / count;
            result.at(column, bin) = std::max(Spectrogram::kFloorDecibels, static_cast<float>(10.0 * std::log10(power)));
        }
    }
    return result;
}

}  // namespace render
