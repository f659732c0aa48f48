// Standard MIDI Files built byte by byte, to show a reader exactly the bytes
// a test is about.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace midibytes {

using Bytes = std::vector<unsigned char>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes bigEndian(std::uint32_t value, int size) {
    Bytes bytes;
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    return bytes;
}

inline Bytes varLen(std::uint32_t value) {
    Bytes bytes{static_cast<unsigned char>(value & 0x7F)};
    while (value >>= 7) bytes.insert(bytes.begin(), static_cast<unsigned char>((value & 0x7F) | 0x80));
    return bytes;
}

inline Bytes chunk(const char* tag, const Bytes& body) {
    return Bytes(tag, tag + 4) + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// MThd with format, track count and division (ticks per quarter, or an SMPTE pair).
inline Bytes header(int format, int tracks, int division) {
    return chunk("MThd", bigEndian(static_cast<std::uint32_t>(format), 2) +
                             bigEndian(static_cast<std::uint32_t>(tracks), 2) +
                             bigEndian(static_cast<std::uint32_t>(division), 2));
}

inline const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// A track chunk of the events given, closed with an end-of-track event.
inline Bytes track(const Bytes& events) { return chunk("MTrk", events + kEndOfTrack); }

// A format 0 file of one track at 480 ticks per quarter.
inline Bytes song(const Bytes& events) { return header(0, 1, 480) + track(events); }

inline Bytes tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
    return varLen(delta) + Bytes{0xFF, 0x51, 0x03} + bigEndian(microsPerQuarter, 3);
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace midibytes
