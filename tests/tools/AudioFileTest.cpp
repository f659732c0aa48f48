// The audio file in process: a plain WAV file, which every reader opens,
// unless the render may pass the 4 GiB a WAV header can count; then RF64.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "process/RenderError.h"
#include "ToolHarness.h"

namespace {

// Writes frames of silence as 32-bit float stereo; returns the first four bytes of the file.
std::string writeSilence(const std::string& path, sf_count_t frames) {
    render::AudioFile out(path, 44100, render::SampleFormat::Float32, frames);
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

std::string header(const std::string& path) {
    char bytes[96] = {};
    std::ifstream(path, std::ios::binary).read(bytes, sizeof bytes);
    return std::string(bytes, sizeof bytes);
}

// The format tag of the header's "fmt " chunk, which a plain file has first (the tag at byte 20).
int formatTag(const std::string& header, std::size_t at = 12) {
    if (header.compare(at, 4, "fmt ") != 0) return -1;
    return static_cast<unsigned char>(header[at + 8]) | static_cast<unsigned char>(header[at + 9]) << 8;
}

// What the reader in Python's standard library makes of the file: "channels width frames", or its complaint.
std::string pythonWaveReads(const std::string& path) {
    const std::string said = toolharness::scratch("python-wave.txt");
    const std::string command =
        "python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); "
        "print(w.getnchannels(), w.getsampwidth(), w.getnframes())' '" +
        path + "' >'" + said + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = toolharness::readText(said);
    return status == 0 ? text.substr(0, text.find('\n')) : text;
}

TEST(AudioFile, WavHasThePlainFormatTagThatCommonReadersOpen) {
    ASSERT_EQ(std::system("python3 -c pass"), 0) << "python3 is part of this machine's set-up";
    struct Case {
        render::SampleFormat format;
        int tag;             // 1 integer PCM, 3 IEEE float
        const char* python;  // what Python's wave module reads, for the formats it knows
    };
    const Case cases[] = {
        {render::SampleFormat::Pcm16, 1, "2 2 1000"},
        {render::SampleFormat::Pcm24, 1, "2 3 1000"},
        {render::SampleFormat::Float32, 3, nullptr},
    };
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000.0f;
    for (const Case& c : cases) {
        const std::string path =
            toolharness::scratch(std::string("tag-") + render::sampleFormatName(c.format) + ".wav");
        {
            render::AudioFile out(path, 48000, c.format, 1000);
            out.write(ramp.data(), ramp.data(), 1000);
            out.commit();
        }
        const std::string start = header(path);
        EXPECT_EQ(start.substr(0, 4), "RIFF") << render::sampleFormatName(c.format);
        EXPECT_EQ(formatTag(start), c.tag) << render::sampleFormatName(c.format);
        EXPECT_EQ(framesIn(path), 1000) << render::sampleFormatName(c.format);
        if (c.python != nullptr) {
            EXPECT_EQ(pythonWaveReads(path), c.python) << render::sampleFormatName(c.format);
        }
    }
}

TEST(AudioFile, ARenderThatMayPassFourGibibytesTakesTheExtensibleFormEvenWhenItStaysSmall) {
    const std::string path = toolharness::scratch("may-grow.wav");
    const std::int64_t mayReach = (std::int64_t{1} << 32) / 6;  // 24-bit stereo: 6 bytes a frame
    {
        render::AudioFile out(path, 44100, render::SampleFormat::Pcm24, mayReach);
        const std::vector<float> silence(1000, 0.0f);
        out.write(silence.data(), silence.data(), 1000);
        out.commit();
    }
    const std::string start = header(path);
    EXPECT_EQ(start.substr(0, 4), "RIFF");
    EXPECT_EQ(formatTag(start, start.find("fmt ")), 0xFFFE);
    EXPECT_EQ(framesIn(path), 1000);
}

TEST(AudioFile, MoreFramesThanPlannedAreRefusedRatherThanMiscounted) {
    const std::string path = toolharness::scratch("overfull.wav");
    render::AudioFile out(path, 44100, render::SampleFormat::Pcm16, 1500);
    const std::vector<float> silence(1000, 0.0f);
    out.write(silence.data(), silence.data(), 1000);
    EXPECT_THROW(out.write(silence.data(), silence.data(), 1000), render::RenderError);
    out.write(silence.data(), silence.data(), 500);
    out.commit();
    EXPECT_EQ(framesIn(path), 1500);
}

}  // namespace
