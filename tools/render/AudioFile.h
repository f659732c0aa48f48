// Writes the rendered audio through libsndfile. The file appears only when it
// is complete: samples go to a temporary file beside it, renamed at the end.
#pragma once

#include <string>
#include <vector>

#include "PartialFile.h"

typedef struct sf_private_tag SNDFILE;

namespace render {

enum class SampleFormat { Pcm16, Pcm24, Float32 };

// "16", "24" or "32f"; throws RenderError for anything else.
SampleFormat sampleFormatFromText(const std::string& text);

class AudioFile {
public:
    // The container follows the extension: .wav or .flac. A WAV file that
    // outgrows the 4 GiB its header can count becomes RF64.
    AudioFile(const std::string& path, int sampleRate, SampleFormat format);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    void write(const float* left, const float* right, int frames);
    // Completes the samples under the temporary name, where they can be read back.
    void close();
    const std::string& temporaryPath() const { return partial.temporaryPath(); }
    // Closes if need be and puts the file in its place; without this the
    // temporary file is removed.
    void commit();

private:
    std::string path;
    int container;  // libsndfile's format code
    PartialFile partial;
    SNDFILE* file = nullptr;
    std::vector<float> interleaved;
};

}  // namespace render
