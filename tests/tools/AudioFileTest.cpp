// The audio file in process: a plain WAV header while the samples fit it,
// RF64 once they pass the 4 GiB a WAV header can count.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "ToolHarness.h"

namespace {

// Writes frames of silence as 32-bit float stereo; returns the first four bytes of the file.
std::string writeSilence(const std::string& path, sf_count_t frames) {
    render::AudioFile out(path, 44100, render::SampleFormat::Float32);
    const std::vector<float> silence(1 << 16, 0.0f);
    for (sf_count_t written = 0; written < frames;) {
        const int block = static_cast<int>(std::min<sf_count_t>(frames - written, 1 << 16));
        out.write(silence.data(), silence.data(), block);
        written += block;
    }
    out.commit();
    char start[4] = {};
    std::ifstream(path, std::ios::binary).read(start, 4);
    return std::string(start, 4);
}

sf_count_t framesIn(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return -1;
    sf_close(file);
    return info.frames;
}

TEST(AudioFile, WavStaysPlainWhileItFits) {
    const std::string path = toolharness::scratch("small.wav");
    EXPECT_EQ(writeSilence(path, 1000), "RIFF");
    EXPECT_EQ(framesIn(path), 1000);
}

TEST(AudioFile, WavPastFourGibibytesBecomesRf64) {
    const std::string path = toolharness::scratch("huge.wav");
    const sf_count_t frames = (sf_count_t{1} << 32) / 8 + 4096;  // 8 bytes a frame
    const std::string start = writeSilence(path, frames);
    const sf_count_t read = framesIn(path);
    std::remove(path.c_str());
    EXPECT_EQ(start, "RF64");
    EXPECT_EQ(read, frames);
}

}  // namespace
