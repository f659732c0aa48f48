// The fuzz targets. Each takes any byte string, returns 0, and aborts (or
// lets a sanitizer stop the program) on a fault. libFuzzer drives them in
// the fuzz preset; the test programs replay the committed inputs through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Host calls against either instrument, made through its AEffect record.
int hostCalls(const std::uint8_t* data, std::size_t size);

#if !defined(_WIN32)
// quorvel-render's MIDI file reading, up to the song's sample positions.
int midiFile(const std::uint8_t* data, std::size_t size);
// quorvel-render's program preset reading, applied to both instruments.
int preset(const std::uint8_t* data, std::size_t size);
#endif

}  // namespace fuzz
