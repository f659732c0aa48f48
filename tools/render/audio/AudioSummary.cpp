/*
 * Reads any file libsndfile can open as floats, 4096 frames at a time, to build a summary. It
 * takes the peak and RMS over all samples of all channels, and a SHA-256 of those samples. The
 * bytes for the hash are laid out explicitly, so the digest does not depend on the host's byte
 * order. `clipped` and `faded` stay at their defaults here.
 */
#include "audio/AudioSummary.h"

#include <nettle/sha2.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "process/RenderError.h"

namespace render {

AudioSummary summariseAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw RenderError("cannot read '" + path + "' as audio: " + sf_strerror(nullptr));
    AudioSummary summary;
    summary.sampleRate = info.samplerate;
    sha256_ctx hash;
    sha256_init(&hash);
    // Each buffer holds one block of all channels interleaved, with four bytes per sample for the
    // hash.
    std::vector<float> samples(static_cast<std::size_t>(4096 * info.channels));
    std::vector<std::uint8_t> bytes(samples.size() * 4);
    double squares = 0.0;
    for (;;) {
        const sf_count_t frames = sf_readf_float(file, samples.data(), 4096);
        if (frames <= 0) break;
        const std::size_t count = static_cast<std::size_t>(frames * info.channels);
        for (std::size_t i = 0; i < count; ++i) {
            summary.peak = std::max(summary.peak, static_cast<double>(std::fabs(samples[i])));
            squares += static_cast<double>(samples[i]) * samples[i];
            std::uint32_t bits;
            // The float's bit pattern is copied, not converted, so the digest covers the exact
            // stored value.
            std::memcpy(&bits, &samples[i], sizeof bits);
            // Byte b holds bits 8b to 8b+7, least significant byte first, which gives
            // little-endian on every host.
            for (int b = 0; b < 4; ++b)
                bytes[4 * i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        sha256_update(&hash, count * 4, bytes.data());
        summary.frames += frames;
    }
    sf_close(file);
    // An empty file keeps an RMS of 0 and, with no data hashed, gets the digest of empty input.
    if (summary.frames > 0) summary.rms = std::sqrt(squares / static_cast<double>(summary.frames * info.channels));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&hash, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    // Each byte becomes two lower-case digits, high nibble first, so the text is 64 characters
    // long.
    for (std::uint8_t byte : digest) summary.sha256 += {kHex[byte >> 4], kHex[byte & 15]};
    return summary;
}

}  // namespace render
