/*
 * Writes stereo renders through libsndfile into a partial file that is renamed into place only on
 * commit, and copies stereo files back out as float frames. The container follows the extension: a
 * plain WAV or RF64 depending on how many frames are planned, or FLAC when the linked library
 * lists it. A writer is built with its frame budget, fed by `write`, then closed and committed.
 * Closing must happen before the rename so that the header is final.
 */
#include "audio/AudioFile.h"

#include <sndfile.h>

#include "process/RenderError.h"

namespace render {

namespace {

// This comparison is case-sensitive, so callers test the lower-case and upper-case spellings
// separately.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The Windows build's libsndfile carries no codecs; its list of major formats
// then lacks FLAC (sf_format_check does not tell).
bool libraryWritesFlac() {
    // Passing a null file to `sf_command` queries the library itself. Each major format is then
    // fetched by index and compared with FLAC.
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO major{};
        major.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major) == 0 && major.format == SF_FORMAT_FLAC)
            return true;
    }
    return false;
}

int bytesPerSample(SampleFormat format) {
    return format == SampleFormat::Pcm16 ? 2 : format == SampleFormat::Pcm24 ? 3 : 4;
}

// A plain WAV header counts 32 bits of bytes, the header's own chunks included.
int wavContainer(SampleFormat format, std::int64_t maxFrames) {
    // The limit keeps 64 KiB of the 32-bit count free for the header's own chunks, which leaves
    // 4294901760 bytes for samples.
    const std::int64_t plainLimit = (std::int64_t{1} << 32) - (std::int64_t{1} << 16);
    // Two channels are counted in each frame. For 24-bit this allows 715816960 frames, and for
    // floats 536862720. Anything beyond that is written as RF64.
    return maxFrames <= plainLimit / (2 * bytesPerSample(format)) ? SF_FORMAT_WAV : SF_FORMAT_RF64;
}

int containerOf(const std::string& path, SampleFormat format, std::int64_t maxFrames) {
    // A mixed-case extension such as ".Wav" matches neither test and is refused by the error
    // below.
    if (endsWith(path, ".wav") || endsWith(path, ".WAV")) return wavContainer(format, maxFrames);
    if (!endsWith(path, ".flac") && !endsWith(path, ".FLAC"))
        throw RenderError("cannot tell the audio format of '" + path + "' (use a .wav or .flac name)");
    // A float request is refused before the library is asked, so its reason does not depend on the
    // build.
    if (format == SampleFormat::Float32) throw RenderError("FLAC holds 16 or 24 bits, not floats");
    if (!libraryWritesFlac())
        throw RenderError("this build of quorvel-render writes WAV only, not FLAC: use a .wav name for '" + path + "'");
    return SF_FORMAT_FLAC;
}

}  // namespace

SampleFormat sampleFormatFromText(const std::string& text) {
    if (text == "16") return SampleFormat::Pcm16;
    if (text == "24") return SampleFormat::Pcm24;
    if (text == "32f") return SampleFormat::Float32;
    throw RenderError("unknown sample format '" + text + "' (use 16, 24 or 32f)");
}

const char* sampleFormatName(SampleFormat format) {
    return format == SampleFormat::Pcm16 ? "16-bit" : format == SampleFormat::Pcm24 ? "24-bit" : "32-bit float";
}

bool isInteger(SampleFormat format) { return format != SampleFormat::Float32; }

AudioFile::AudioFile(const std::string& path, int sampleRate, SampleFormat format, std::int64_t maxFrames)
    : AudioFile(path, containerOf(path, format, maxFrames), PartialFile::Kind::Output, sampleRate, format, maxFrames) {}

AudioFile::AudioFile(Scratch, const std::string& path, int sampleRate, std::int64_t maxFrames)
    : AudioFile(path, wavContainer(SampleFormat::Float32, maxFrames), PartialFile::Kind::Scratch, sampleRate,
                SampleFormat::Float32, maxFrames) {}

// The partial file is opened before libsndfile, because the encoder writes into its descriptor.
AudioFile::AudioFile(const std::string& path, int container, PartialFile::Kind kind, int sampleRate,
                     SampleFormat format, std::int64_t maxFrames)
    : path(path), partial(path, kind), framesLeft(maxFrames) {
    // Pcm16 and Pcm24 pick their PCM encodings, and Float32 picks float. The encoding is combined
    // with the container in `info.format`.
    const int samples = format == SampleFormat::Pcm16   ? SF_FORMAT_PCM_16
                        : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                        : SF_FORMAT_FLOAT;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = container | samples;
    // Through the partial file's descriptor, which an interrupt can remove on every system.
    file = sf_open_fd(partial.descriptor(), SFM_WRITE, &info, SF_FALSE);
    // Throwing here leaves `file` null, so the destructor has nothing to close.
    if (file == nullptr) throw RenderError("cannot write '" + path + "': " + sf_strerror(nullptr));
    // Clipping makes float samples beyond full scale saturate when they are converted to integers,
    // instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Its time stamp would make two renders of the same song differ in their bytes.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Only an RF64 file can fall back to a plain RIFF header, and only when it ends small enough.
    if (container == SF_FORMAT_RF64) sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

AudioFile::~AudioFile() {
    if (file != nullptr) sf_close(file);
}

void AudioFile::write(const float* left, const float* right, int frames) {
    // A plain WAV header would count the excess wrong.
    if (frames > framesLeft) throw RenderError("cannot write '" + path + "': more frames than planned for its header");
    framesLeft -= frames;
    // The buffer is reused across calls and only grows, so steady block sizes cost no new
    // allocation.
    interleaved.resize(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    // `sf_writef_float` counts frames, not samples, so a short count means the write failed.
    if (sf_writef_float(file, interleaved.data(), frames) != frames)
        throw RenderError("cannot write '" + path + "': " + sf_strerror(file));
}

void AudioFile::close() {
    if (file == nullptr) return;
    const int closed = sf_close(file);
    // `file` is cleared before any throw, so the destructor and a second `close` do nothing.
    file = nullptr;
    if (closed != 0) throw RenderError("cannot write '" + path + "'");
}

void AudioFile::commit() {
    // If closing throws, the rename is never reached and the temporary file stays unnamed.
    close();
    partial.commit();
}

void copyAudioFile(const std::string& path, FrameSink& out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw RenderError("cannot read '" + path + "': " + sf_strerror(nullptr));
    constexpr int kBlock = 4096;
    std::vector<float> interleaved(2 * kBlock), left(kBlock), right(kBlock);
    sf_count_t copied = 0;
    // The channel test comes first, so a file that is not stereo is never read. The check after
    // the loop then rejects it.
    for (sf_count_t read; info.channels == 2 && (read = sf_readf_float(file, interleaved.data(), kBlock)) > 0;) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(read); ++i) {
            left[i] = interleaved[2 * i];
            right[i] = interleaved[2 * i + 1];
        }
        out.write(left.data(), right.data(), static_cast<int>(read));
        copied += read;
    }
    sf_close(file);
    // A read that stops short of the frame count the header reported counts as a failure.
    if (info.channels != 2 || copied != info.frames)
        throw RenderError("cannot read '" + path + "': not the whole of a stereo file");
}

}  // namespace render
