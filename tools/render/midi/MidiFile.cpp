/*
 * Parses a Standard MIDI File held in memory into a MidiFile in one forward pass. parse checks the
 * size limit and reads the header, then walks the file chunk by chunk. Track chunks go to
 * readTrack, which decodes delta times, running status, and channel, sysex and meta events; other
 * chunks are skipped. Lenient readings are noted in the Parser's own MidiDeviations and become the
 * file's warnings at the end, while anything else throws MidiFileError with a byte offset.
 * loadMidiFile checks the size on disk before reading the bytes and handing them to parseMidiFile.
 */
#include "midi/MidiFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "hosting/FileBytes.h"
#include "midi/MidiDeviations.h"

namespace render {

namespace {

// Formats only the low byte of value as two uppercase hex digits after "0x", so 0xF4 gives "0xF4"
// and any higher bits are dropped.
std::string hex(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 0xF] + digits[value & 0xF];
}

// parse and loadMidiFile both use this, so one limit and one message apply whether the size comes
// from the buffer or from the file system; kMaxMidiFileBytes >> 20 gives the limit in MiB, which
// is 32.
void refuseOversized(const std::string& name, std::uintmax_t size) {
    if (size > kMaxMidiFileBytes)
        throw RenderError("MIDI file '" + name + "' has " + std::to_string(size) + " bytes; files over " +
                          std::to_string(kMaxMidiFileBytes >> 20) +
                          " MiB are refused (real songs are far smaller, and every event costs memory)");
}

// Meta events whose layout the standard fixes; a wrong length means a damaged file.
struct MetaLength {
    unsigned char type;
    std::uint32_t length;
};
// checkMeta matches a meta event's type against this table; a type not listed here may have any
// length.
constexpr MetaLength kMetaLengths[] = {
    {0x20, 1},  // channel prefix
    {0x21, 1},  // port
    {0x2F, 0},  // end of track
    {0x51, 3},  // tempo
    {0x54, 5},  // SMPTE offset
    {0x58, 4},  // time signature
    {0x59, 2},  // key signature
};

// One pass over the bytes; every read is bounded by the chunk it belongs to.
class Parser {
public:
    Parser(const unsigned char* bytes, std::size_t size, const std::string& name)
        : bytes(bytes), size(size), name(name) {}

    MidiFile parse() {
        refuseOversized(name, size);
        MidiFile file;
        file.name = name;
        const std::uint32_t declaredTracks = readHeader(file);
        // The first chunk starts 8 bytes in, plus the header's declared length, so a header longer
        // than 6 bytes has its extra bytes skipped; length 6 puts the first chunk at 14.
        // readHeader has already checked that bytes 4 to 7 exist.
        for (std::size_t at = 8 + static_cast<std::size_t>(number(4, 4)); at < size;)
            at = readChunk(at, declaredTracks, file);
        // Only fewer tracks can reach this point, since readChunk refuses a track chunk that comes
        // after all declared tracks are read.
        if (file.tracks.size() != declaredTracks)
            fail(size, "is truncated: it holds " + std::to_string(file.tracks.size()) + " of the " +
                           std::to_string(declaredTracks) + " tracks its header declares");
        // The sort is stable, so entries on one tick keep the order they were collected in: by
        // track, then by their place in the track.
        const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
        std::stable_sort(file.tempoChanges.begin(), file.tempoChanges.end(), byTick);
        std::stable_sort(file.timeSignatures.begin(), file.timeSignatures.end(), byTick);
        file.warnings = deviations.warnings(name);
        return file;
    }

private:
    // Returns where the next chunk starts, or the end of the file.
    std::size_t readChunk(std::size_t at, std::uint32_t declaredTracks, MidiFile& file) {
        // The loop in parse only calls this with at < size, so left is at least 1.
        const std::size_t left = size - at;
        const bool isTrack = left >= 4 && std::memcmp(bytes + at, "MTrk", 4) == 0;
        const bool allRead = file.tracks.size() == declaredTracks;
        if (isTrack && allRead)
            fail(at, "has more tracks than the " + std::to_string(declaredTracks) + " its header declares");
        const std::size_t length = left < 8 ? 0 : number(at + 4, 4);
        // The test is written as length <= left - 8 rather than at + 8 + length <= size, so a huge
        // declared length cannot overflow the sum.
        if (left >= 8 && length <= left - 8) {
            const std::size_t end = at + 8 + length;
            // readTrack has already appended the track even when it returns false, so
            // file.tracks.size() is this track's number counted from 1.
            if (isTrack && !readTrack(at + 8, end, file))
                deviations.note(MidiDeviation::NoEndOfTrack, file.tracks.size(), end);
            return end;  // other chunks are skipped, as the standard asks
        }
        // Once every declared track is read, leftover bytes that do not form a whole chunk are
        // noted and ignored, and the loop ends.
        if (allRead) {
            deviations.note(MidiDeviation::BytesAfterTracks, 0, at, std::to_string(left) + " bytes");
            return size;
        }
        if (left < 8) fail(at, "ends inside a chunk header");
        // A short or overlong chunk is only tolerated as the last declared track; a damaged
        // earlier track or a foreign chunk is fatal.
        if (!isTrack || file.tracks.size() + 1 != declaredTracks)
            fail(at, "has a chunk that runs past the end of the file");
        // The last track may claim more bytes than the file has when its
        // end-of-track event shows that nothing is missing.
        if (!readTrack(at + 8, size, file))
            fail(size, "is truncated: track " + std::to_string(declaredTracks) +
                           " has no end-of-track event before the end of the file");
        // declaredTracks is the number of this last track, counted from 1.
        deviations.note(MidiDeviation::TrackPastEndOfFile, declaredTracks, at,
                        "it declares " + std::to_string(length) + " bytes, " + std::to_string(left - 8) + " follow");
        return size;
    }

    [[noreturn]] void fail(std::size_t offset, const std::string& why) const { throw MidiFileError(name, offset, why); }

    // Reads length bytes as a big-endian unsigned number; bytes 0x00 0x60 give 96. Callers must
    // keep at + length within the buffer.
    std::uint32_t number(std::size_t at, int length) const {
        std::uint32_t value = 0;
        for (int i = 0; i < length; ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
        return value;
    }

    std::uint32_t readHeader(MidiFile& file) const {
        if (size < 14 || std::memcmp(bytes, "MThd", 4) != 0) fail(0, "has no MIDI header (MThd)");
        const std::uint32_t length = number(4, 4);
        if (length < 6) fail(4, "has a header of " + std::to_string(length) + " bytes, fewer than 6");
        // Since size is at least 14, size - 8 cannot underflow.
        if (length > size - 8) fail(4, "ends inside its header");
        file.format = static_cast<int>(number(8, 2));
        if (file.format == 2) fail(8, "is of format 2 (independent patterns), which is not one song to render");
        if (file.format > 2) fail(8, "has the unknown format " + std::to_string(file.format));
        const std::uint32_t tracks = number(10, 2);
        if (tracks == 0) fail(10, "declares no tracks");
        if (file.format == 0 && tracks != 1)
            fail(10, "is of format 0 but declares " + std::to_string(tracks) + " tracks");
        // A set top bit in the division word means SMPTE timing: the high byte is the negative
        // frame rate and the low byte is ticks per frame. For example, 0xE7 gives 256 - 231 = 25
        // frames per second.
        if (bytes[12] & 0x80) {
            const int code = 256 - bytes[12];  // the negative frame rate, as two's complement
            if (code != 24 && code != 25 && code != 29 && code != 30)
                fail(12, "has the unknown SMPTE frame rate " + std::to_string(-code));
            // Code 29 stands for 30000/1001, about 29.97 frames per second.
            file.framesPerSecond = code == 29 ? 30000.0 / 1001.0 : code;
            file.ticksPerFrame = bytes[13];
            if (file.ticksPerFrame == 0) fail(13, "has no ticks per SMPTE frame");
        } else {
            file.ticksPerQuarter = static_cast<int>(number(12, 2));
            if (file.ticksPerQuarter == 0) fail(12, "has no ticks per quarter note");
        }
        return tracks;
    }

    // Every byte of a track is read through this bound, so a cut-off event fails at the offset
    // where the bytes run out.
    unsigned char next(std::size_t& at, std::size_t end, std::size_t track) const {
        if (at >= end) fail(at, "ends inside an event of track " + std::to_string(track));
        return bytes[at++];
    }

    // Seven bits come from each byte, and the high bit means more bytes follow: 0x81 0x00 gives 1
    // << 7 | 0 = 128. The four-byte cap keeps the value within 28 bits.
    std::uint32_t variableLength(std::size_t& at, std::size_t end, std::size_t track) const {
        const std::size_t start = at;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char byte = next(at, end, track);
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        fail(start, "has a variable-length number longer than four bytes");
    }

    hosting::ByteView payload(std::size_t& at, std::size_t end, std::size_t track, std::size_t event) const {
        const std::uint32_t length = variableLength(at, end, track);
        // Comparing against end - at avoids the overflow that at + length could have. The returned
        // view points into the parser's input bytes.
        if (length > end - at) fail(event, "has an event that runs past the end of track " + std::to_string(track));
        at += length;
        return {bytes + at - length, length};
    }

    // False when the track ends without its end-of-track event.
    bool readTrack(std::size_t at, std::size_t end, MidiFile& file) {
        // The track is appended before reading so that its number, the new size, is known for
        // messages and for readChunk's warning.
        MidiTrack& read = file.tracks.emplace_back();
        const std::size_t track = file.tracks.size();  // counted from 1 in messages
        std::int64_t tick = 0;
        // Zero means no channel message yet; every real status is at least 0x80, so a data byte
        // then cannot be given one.
        unsigned char running = 0;
        unsigned char pausedBy = 0;  // the sysex or meta status since the last channel message
        while (at < end) {
            tick += variableLength(at, end, track);
            const std::size_t start = at;
            MidiEvent event{tick, 0, MidiEventKind::Channel, next(at, end, track), 0, 0};
            if (event.status < 0x80) {
                if (running == 0) fail(start, "has a data byte where a status byte belongs");
                // Running status that resumes after a sysex or meta event is accepted, but noted.
                if (pausedBy != 0)
                    deviations.note(pausedBy == 0xFF ? MidiDeviation::RunningStatusAfterMeta
                                                     : MidiDeviation::RunningStatusAfterSysEx,
                                    track, start);
                event.status = running;
                // Stepping back makes the data byte just read count as the first data byte of the
                // repeated status.
                --at;
            }
            if (event.status < 0xF0) {
                running = event.status;
                pausedBy = 0;
                const unsigned kind = event.status & 0xF0u;
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte; the other
                // channel messages carry two.
                const int dataBytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
                for (int i = 0; i < dataBytes; ++i) {
                    const std::size_t dataAt = at;
                    const unsigned char data = next(at, end, track);
                    if (data >= 0x80) fail(dataAt, "has a channel message cut short by the status byte " + hex(data));
                    (i == 0 ? event.data1 : event.data2) = data;
                }
            } else if (event.status == 0xF0 || event.status == 0xF7) {
                // Sysex and meta events leave the running status in place and only record what
                // interrupted it, for the warning at 204.
                pausedBy = event.status;
                event.kind = event.status == 0xF0 ? MidiEventKind::SysEx : MidiEventKind::SysExEscape;
                const hosting::ByteView data = payload(at, end, track, start);
                event.payload = file.payloads.add(data.data, data.size);
            } else if (event.status == 0xFF) {
                pausedBy = event.status;
                event.kind = MidiEventKind::Meta;
                event.data1 = next(at, end, track);
                const hosting::ByteView data = payload(at, end, track, start);
                // checkMeta runs before the end-of-track test, so an end-of-track event with a
                // nonzero length still fails.
                checkMeta(event, data, start, file);
                // The end-of-track event itself is not stored; its tick becomes endTick, and any
                // bytes after it in the chunk are ignored.
                if (event.data1 == 0x2F) {  // anything after the end of a track is not played
                    read.endTick = tick;
                    return true;
                }
                event.payload = file.payloads.add(data.data, data.size);
            } else {
                // Status bytes 0xF1 to 0xFE, other than 0xF7, are system common or real-time
                // messages and are refused.
                fail(start, "holds the system message " + hex(event.status) + ", which a file may not");
            }
            read.events.push_back(event);
        }
        // Without an end-of-track event, endTick is the tick of the last event read.
        read.endTick = tick;
        return false;
    }

    void checkMeta(const MidiEvent& event, const hosting::ByteView& data, std::size_t at, MidiFile& file) const {
        for (const MetaLength& fixed : kMetaLengths)
            if (fixed.type == event.data1 && fixed.length != data.size)
                fail(at, "has a meta event " + hex(event.data1) + " of " + std::to_string(data.size) +
                             " bytes, where the standard fixes " + std::to_string(fixed.length));
        if (event.data1 == 0x51) {
            // The tempo is a 24-bit big-endian count of microseconds per quarter note; 0x07 0xA1
            // 0x20 gives 500000, which is 120 BPM.
            const std::uint32_t micros = static_cast<std::uint32_t>(data[0] << 16 | data[1] << 8 | data[2]);
            if (micros == 0) fail(at, "has a tempo of zero microseconds per quarter note");
            file.tempoChanges.push_back({event.tick, micros});
        } else if (event.data1 == 0x58) {
            // Four bytes are guaranteed here because the table check above fixes meta type 0x58 at
            // 4 bytes.
            file.timeSignatures.push_back({event.tick, data[0], data[1], data[2], data[3]});
        }
    }

    const unsigned char* bytes;
    std::size_t size;
    // A reference, so the caller's name must outlive the Parser; parseMidiFile keeps the Parser
    // only for the call.
    const std::string& name;
    MidiDeviations deviations;
};

}  // namespace

MidiFileError::MidiFileError(const std::string& name, std::size_t offset, const std::string& why)
    : RenderError("MIDI file '" + name + "', byte " + std::to_string(offset) + ": " + why), at(offset) {}

MidiFile parseMidiFile(const unsigned char* bytes, std::size_t size, const std::string& name) {
    return Parser(bytes, size, name).parse();
}

MidiFile loadMidiFile(const std::string& path) {
    // If the size cannot be found, the early check is skipped and readFileBytes reports why the
    // file cannot be read.
    std::error_code unknown;  // then reading it says why
    const std::uintmax_t size = std::filesystem::file_size(path, unknown);
    if (!unknown) refuseOversized(path, size);
    const std::vector<unsigned char> bytes = hosting::readFileBytes(path, "MIDI file", kMaxMidiFileBytes);
    return parseMidiFile(bytes.data(), bytes.size(), path);
}

}  // namespace render
