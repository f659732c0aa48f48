// Writes the rendered audio through libsndfile. The file appears only when it
// is complete: samples go to a temporary file beside it, renamed at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/FrameSink.h"
#include "process/PartialFile.h"

typedef struct sf_private_tag SNDFILE;

namespace render {

enum class SampleFormat { Pcm16, Pcm24, Float32 };

// "16", "24" or "32f"; throws RenderError for anything else.
SampleFormat sampleFormatFromText(const std::string& text);
// "16-bit", "24-bit" or "32-bit float".
const char* sampleFormatName(SampleFormat format);
bool isInteger(SampleFormat format);

class AudioFile : public FrameSink {
public:
    // The container follows the extension: .wav or .flac. A WAV file is a
    // plain one (format tag 1, or 3 for floats), which every reader takes,
    // unless maxFrames could outgrow the 4 GiB its header can count: it is
    // then RF64, written as a plain RIFF header with the extensible format
    // if it stays small enough after all. Writing more than maxFrames throws.
    AudioFile(const std::string& path, int sampleRate, SampleFormat format, std::int64_t maxFrames);

    // A 32-bit float WAV file of our own under a temporary name beside
    // path, never put in place: it goes when the object does.
    struct Scratch {};
    AudioFile(Scratch, const std::string& path, int sampleRate, std::int64_t maxFrames);

    ~AudioFile() override;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    void write(const float* left, const float* right, int frames) override;
    // Completes the samples under the temporary name, where they can be read back.
    void close();
    const std::string& temporaryPath() const { return partial.temporaryPath(); }
    // Closes if need be and puts the file in its place; without this the
    // temporary file is removed.
    void commit();

private:
    AudioFile(const std::string& path, int container, PartialFile::Kind kind, int sampleRate, SampleFormat format,
              std::int64_t maxFrames);

    std::string path;
    PartialFile partial;
    SNDFILE* file = nullptr;
    std::int64_t framesLeft;
    std::vector<float> interleaved;
};

// Writes the frames of a stereo file, as 32-bit floats, to out; throws
// RenderError when it cannot be read.
void copyAudioFile(const std::string& path, FrameSink& out);

}  // namespace render
