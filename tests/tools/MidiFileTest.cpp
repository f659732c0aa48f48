// The MIDI reader on bytes built in the test: what it keeps of every kind of
// event, what it skips, and the offset and words of every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "midi/MidiFile.h"
#include "ToolHarness.h"

namespace {

using namespace midibytes;
using render::MidiEventKind;

// Every parse names the file "test.mid", which is why every warning and refusal below starts with
// that name.
render::MidiFile parse(const Bytes& bytes) { return render::parseMidiFile(bytes.data(), bytes.size(), "test.mid"); }

TEST(MidiFile, KeepsEveryKindOfEventWithItsTickAndBytes) {
    // Ticks accumulate from the deltas: 0x10 gives 16, the sysex continuation's 5 gives 21, and
    // 0x83 0x00 is 3 × 128 = 384, giving 405.
    const Bytes events = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // tempo 500000
        0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,  // 3/4
        0x00, 0x90, 0x3C, 0x64,                          // note on
        0x10, 0x40, 0x50,                                // the same status, running
        0x00, 0xF0, 0x03, 0x7E, 0x01, 0x02,              // a sysex message begun...
        0x05, 0xF7, 0x02, 0x03, 0xF7,                    // ...and ended in a continuation packet
        0x83, 0x00, 0x80, 0x3C, 0x00,                    // note off, 384 ticks later
        0x00, 0xC5, 0x07,                                // program change: one data byte
    };
    // A division of 96 ticks per quarter is kept as read.
    const render::MidiFile file = parse(header(0, 1, 96) + track(events));
    EXPECT_EQ(file.name, "test.mid");
    EXPECT_EQ(file.format, 0);
    EXPECT_EQ(file.ticksPerQuarter, 96);
    ASSERT_EQ(file.tracks.size(), 1u);
    const std::vector<render::MidiEvent>& read = file.tracks[0].events;
    struct Expected {
        std::int64_t tick;
        MidiEventKind kind;
        unsigned char status, data1, data2;
        Bytes payload;
    };
    // The running-status event is reported with the status it inherited, and a one-data-byte
    // program change leaves data2 at 0; the end-of-track event is not among the events.
    const Expected expected[] = {
        {0, MidiEventKind::Meta, 0xFF, 0x51, 0, {0x07, 0xA1, 0x20}},
        {0, MidiEventKind::Meta, 0xFF, 0x58, 0, {0x03, 0x02, 0x18, 0x08}},
        {0, MidiEventKind::Channel, 0x90, 0x3C, 0x64, {}},
        {16, MidiEventKind::Channel, 0x90, 0x40, 0x50, {}},
        {16, MidiEventKind::SysEx, 0xF0, 0, 0, {0x7E, 0x01, 0x02}},
        {21, MidiEventKind::SysExEscape, 0xF7, 0, 0, {0x03, 0xF7}},
        {405, MidiEventKind::Channel, 0x80, 0x3C, 0x00, {}},
        {405, MidiEventKind::Channel, 0xC5, 0x07, 0, {}},
    };
    ASSERT_EQ(read.size(), std::size(expected));
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].tick, expected[i].tick) << i;
        EXPECT_EQ(read[i].kind, expected[i].kind) << i;
        EXPECT_EQ(read[i].status, expected[i].status) << i;
        EXPECT_EQ(read[i].data1, expected[i].data1) << i;
        EXPECT_EQ(read[i].data2, expected[i].data2) << i;
        // Channel messages carry their data in data1 and data2 and have no payload to compare.
        if (read[i].kind != MidiEventKind::Channel) {
            EXPECT_EQ(file.payload(read[i]).copy(), expected[i].payload) << i;
        }
    }
    ASSERT_EQ(file.tempoChanges.size(), 1u);
    EXPECT_EQ(file.tempoChanges[0].microsPerQuarter, 500000u);
    ASSERT_EQ(file.timeSignatures.size(), 1u);
    EXPECT_EQ(file.timeSignatures[0].numerator, 3);
    EXPECT_EQ(file.timeSignatures[0].denominatorPower, 2);
    EXPECT_EQ(file.timeSignatures[0].clocksPerClick, 24);
    EXPECT_EQ(file.timeSignatures[0].thirtySecondsPerQuarter, 8);
    // The track ends at the tick of its end-of-track event, whose delta of 0 keeps it at 405.
    EXPECT_EQ(file.tracks[0].endTick, 405);
    EXPECT_TRUE(file.warnings.empty());
}

TEST(MidiFile, SkipsUnknownChunksAndWhatFollowsTheEndOfATrack) {
    // Unknown chunks before, between and after the tracks, one of them empty, are passed over, and
    // so is the note placed after the second track's end-of-track event: each track keeps only key
    // 0x3C.
    const Bytes note = {0x00, 0x90, 0x3C, 0x64};
    const Bytes afterEnd = chunk("MTrk", note + kEndOfTrack + Bytes{0x00, 0x90, 0x3E, 0x64});
    const render::MidiFile file = parse(header(1, 2, 480) + chunk("XFIH", {1, 2, 3}) + track(note) + chunk("XFKD", {}) +
                                        afterEnd + chunk("XFIH", {4}));
    ASSERT_EQ(file.tracks.size(), 2u);
    for (const render::MidiTrack& read : file.tracks) {
        ASSERT_EQ(read.events.size(), 1u);
        EXPECT_EQ(read.events[0].data1, 0x3C);
    }
}

TEST(MidiFile, GathersTempoAndTimeSignaturesOfAllTracksInPlayOrder) {
    // Absolute ticks: the first track changes tempo at 100 and 200, the second at 150 and 200, and
    // its time signature follows at 200.
    const Bytes first = tempo(100, 400000) + tempo(100, 300000);
    const Bytes second = tempo(150, 600000) + tempo(50, 200000) + Bytes{0x00, 0xFF, 0x58, 0x04, 6, 3, 24, 8};
    const render::MidiFile file = parse(header(1, 2, 480) + track(first) + track(second));
    std::vector<std::pair<std::int64_t, std::uint32_t>> changes;
    for (const render::TempoChange& change : file.tempoChanges)
        changes.emplace_back(change.tick, change.microsPerQuarter);
    // Changes from all tracks are merged by tick; at the same tick the first track's change comes
    // before the second's.
    const std::vector<std::pair<std::int64_t, std::uint32_t>> expected = {
        {100, 400000}, {150, 600000}, {200, 300000}, {200, 200000}};
    EXPECT_EQ(changes, expected);
    ASSERT_EQ(file.timeSignatures.size(), 1u);
    EXPECT_EQ(file.timeSignatures[0].tick, 200);
}

TEST(MidiFile, ReadsSmpteDivisions) {
    struct Case {
        unsigned char rate;
        double framesPerSecond;
    };
    // The high byte of the division holds the rate and the low byte, 40, the ticks per frame; the
    // rates are compared exactly, fractional one included.
    for (const Case c : {Case{0xE8, 24.0}, Case{0xE7, 25.0}, Case{0xE3, 30000.0 / 1001.0}, Case{0xE2, 30.0}}) {
        const render::MidiFile file = parse(header(0, 1, c.rate << 8 | 40) + track({}));
        // An SMPTE division leaves ticks per quarter at 0.
        EXPECT_EQ(file.ticksPerQuarter, 0);
        EXPECT_EQ(file.framesPerSecond, c.framesPerSecond);
        EXPECT_EQ(file.ticksPerFrame, 40);
    }
}

TEST(MidiFile, ReadsTheMostTracksAHeaderCanDeclare) {
    // 65535 is the largest count the header's two bytes can hold; each empty track is a 12-byte
    // chunk holding just its end-of-track event.
    Bytes bytes = header(1, 65535, 480);
    const Bytes empty = track({});
    for (int i = 0; i < 65535; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
    const render::MidiFile file = parse(bytes);
    ASSERT_EQ(file.tracks.size(), 65535u);
    EXPECT_TRUE(std::all_of(file.tracks.begin(), file.tracks.end(),
                            [](const render::MidiTrack& read) { return read.events.empty(); }));
}

// Deviations common readers take read as they read them, with one warning
// line for each kind: the first place, and how often it came.
TEST(MidiFile, ReadsHarmlessDeviationsWithOneWarningOfEachKind) {
    // One deviation per case: the channel messages and end ticks it must still yield, and the
    // warnings it must raise.
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::vector<int>> notes;  // each track's channel messages: tick, status, key
        std::vector<std::int64_t> endTicks;
        std::vector<const char*> warnings;  // in order, each the start of a line after the file's name
    };
    const Bytes note = {0x00, 0x90, 0x3C, 0x64};
    const Bytes afterMeta = note + Bytes{0x00, 0xFF, 0x01, 0x00, 0x10, 0x3E, 0x64};
    // Each expected warning is checked as the start of a line after this prefix.
    const std::string file = "MIDI file 'test.mid', ";
    // Offsets: the header chunk takes bytes 0 to 13, a track's header 14 to
    // 21; in afterMeta, the running data comes at byte 31 of the first track.
    const Case cases[] = {
        {"running status after a meta event",
         song(afterMeta),
         {{0, 0x90, 0x3C, 16, 0x90, 0x3E}},
         {16},
         {"track 1, byte 31: running status continues after a meta event"}},
        {"running status after a sysex message",
         song(note + Bytes{0x00, 0xF0, 0x01, 0xF7, 0x10, 0x3E, 0x64}),
         {{0, 0x90, 0x3C, 16, 0x90, 0x3E}},
         {16},
         {"track 1, byte 31: running status continues after a system-exclusive event"}},
        {"running status after an escape",
         song(note + Bytes{0x00, 0xF7, 0x01, 0xF8, 0x10, 0x3E, 0x64}),
         {{0, 0x90, 0x3C, 16, 0x90, 0x3E}},
         {16},
         {"track 1, byte 31: running status continues after a system-exclusive event"}},
        {"the same deviation in two tracks",
         header(1, 2, 480) + track(afterMeta) + track(afterMeta),
         {{0, 0x90, 0x3C, 16, 0x90, 0x3E}, {0, 0x90, 0x3C, 16, 0x90, 0x3E}},
         {16, 16},
         {"track 1, byte 31: running status continues after a meta event; read with the status before it; 2 times in "
          "the file"}},
        {"a track without its end-of-track event",
         header(1, 2, 480) + chunk("MTrk", afterMeta) + track(note),
         {{0, 0x90, 0x3C, 16, 0x90, 0x3E}, {0, 0x90, 0x3C}},
         {16, 0},
         {"track 1, byte 31: running status", "track 1, byte 33: the track has no end-of-track event"}},
        {"the last track past the end of the file",
         header(0, 1, 480) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 100} + note + varLen(50) + Bytes{0xFF, 0x2F, 0x00},
         {{0, 0x90, 0x3C}},
         {50},
         {"track 1, byte 14: the last track's chunk runs past the end of the file, but the track ends before it (it "
          "declares 100 bytes, 8 follow)"}},
        {"a cut chunk header after the tracks",
         song(note) + Bytes{'M', 'T', 'r'},
         {{0, 0x90, 0x3C}},
         {0},
         {"byte 30: bytes after the last track that are no whole chunk are ignored (3 bytes)"}},
        {"a chunk past the end after the tracks",
         song(note) + Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 9, 1},
         {{0, 0x90, 0x3C}},
         {0},
         {"byte 30: bytes after the last track that are no whole chunk are ignored (9 bytes)"}},
        {"zeros after the tracks",
         song(note) + Bytes(5, 0),
         {{0, 0x90, 0x3C}},
         {0},
         {"byte 30: bytes after the last track that are no whole chunk are ignored (5 bytes)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file with these deviations must be read rather than refused.
        const render::MidiFile read = parse(c.bytes);
        std::vector<std::vector<int>> notes;
        std::vector<std::int64_t> endTicks;
        for (const render::MidiTrack& track : read.tracks) {
            notes.emplace_back();
            for (const render::MidiEvent& event : track.events)
                if (event.kind == MidiEventKind::Channel)
                    notes.back().insert(notes.back().end(), {static_cast<int>(event.tick), event.status, event.data1});
            endTicks.push_back(track.endTick);
        }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(endTicks, c.endTicks);
        ASSERT_EQ(read.warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            // rfind from position 0 is a prefix test, so an expected warning can give just the
            // start of the line.
            EXPECT_EQ(read.warnings[i].rfind(file + c.warnings[i], 0), 0u) << read.warnings[i];
            // Each warning must be one line.
            EXPECT_EQ(read.warnings[i].find('\n'), std::string::npos);
        }
    }
}

TEST(MidiFile, RefusesAFileOverTheSizeLimitBeforeReadingIt) {
    struct Case {
        std::size_t size;
        const char* says;
    };
    // Extending an empty file with resize_file fills it with zeros, so a large file costs no
    // writing.
    const std::string path = toolharness::scratch("large.mid");
    // One byte over the limit is refused by its size alone; a file of exactly the limit is read
    // and then refused as having no MIDI header, which shows the limit itself is allowed.
    for (const Case c : {Case{render::kMaxMidiFileBytes + 1, "has 33554433 bytes; files over 32 MiB are refused"},
                         Case{render::kMaxMidiFileBytes, "no MIDI header"}}) {
        writeFile(path, {});
        std::filesystem::resize_file(path, c.size);  // zeros, without writing them
        try {
            render::loadMidiFile(path);
            ADD_FAILURE() << c.size << " bytes of zeros read without complaint";
        } catch (const render::RenderError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

// Offsets: the header chunk takes bytes 0 to 13, a track's header 14 to 21,
// so its first event's delta is byte 22 and its status byte 23.
TEST(MidiFile, RefusesDamageWithTheOffsetAndOneLine) {
    // A damaged file, the byte offset the refusal must name, and words its message must contain.
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t offset;
        const char* says;
    };
    const Bytes note = {0x00, 0x90, 0x3C, 0x64};
    // The header's length field is at byte 4, format at 8, track count at 10 and division at 12
    // and 13; a chunk running past the end before the last track is refused at 14, though in the
    // last track it is only a warning when the track ends in time.
    const Case cases[] = {
        {"empty", {}, 0, "no MIDI header"},
        {"another format", chunk("RIFF", Bytes(20, 0)), 0, "no MIDI header"},
        {"short header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 1, 224} + track({}), 4, "fewer than 6"},
        {"header past the end", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 9, 0, 0, 0, 1, 1, 224}, 4, "ends inside its header"},
        {"format 2", header(2, 1, 480) + track({}), 8, "format 2"},
        {"format 3", header(3, 1, 480) + track({}), 8, "unknown format 3"},
        {"format 0 with two tracks", header(0, 2, 480) + track({}) + track({}), 10, "format 0 but declares 2"},
        {"no tracks", header(1, 0, 480), 10, "declares no tracks"},
        {"no ticks per quarter", header(0, 1, 0) + track({}), 12, "no ticks per quarter"},
        {"unknown SMPTE rate", header(0, 1, 0xE9 << 8 | 4) + track({}), 12, "frame rate -23"},
        {"no ticks per frame", header(0, 1, 0xE7 << 8) + track({}), 13, "no ticks per SMPTE frame"},
        {"a track chunk past the end before the last track",
         header(1, 2, 480) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 100, 0, 0xFF, 0x2F, 0}, 14,
         "runs past the end of the file"},
        {"another chunk past the end before the tracks", header(0, 1, 480) + Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 100, 1},
         14, "runs past the end of the file"},
        {"a track missing", header(1, 2, 480) + track({}), 26, "1 of the 2 tracks"},
        {"a track too many", header(1, 1, 480) + track({}) + track({}), 26, "more tracks than the 1"},
        {"a cut chunk header before the last track", header(1, 2, 480) + track({}) + Bytes{'M', 'T', 'r'}, 26,
         "inside a chunk header"},
        {"a five-byte number", header(0, 1, 480) + track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64}), 22,
         "longer than four bytes"},
        {"data without status", song({0x00, 0x3C, 0x64}), 23, "data byte where a status byte belongs"},
        {"data after a meta event with no status before it", song({0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E, 0x64}), 27,
         "data byte where a status byte belongs"},
        {"a message cut short", song({0x00, 0x90, 0x3C, 0x80, 0x3C, 0x00}), 25, "cut short by the status byte 0x80"},
        {"a system message", song({0x00, 0xF8}), 23, "system message 0xF8"},
        {"a meta event past its track", header(0, 1, 480) + chunk("MTrk", {0x00, 0xFF, 0x01, 0x10, 0x41}), 23,
         "runs past the end of track 1"},
        {"a sysex past its track", header(0, 1, 480) + chunk("MTrk", {0x00, 0xF0, 0x10, 0x7E}), 23,
         "runs past the end of track 1"},
        {"a tempo of no bytes", song({0x00, 0xFF, 0x51, 0x00}), 23, "meta event 0x51 of 0 bytes"},
        {"a tempo of one byte", song({0x00, 0xFF, 0x51, 0x01, 0x07}), 23, "meta event 0x51 of 1 bytes"},
        {"a tempo of four bytes", song({0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}), 23,
         "where the standard fixes 3"},
        {"a tempo of zero", song({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}), 23, "tempo of zero"},
        {"a short time signature", song({0x00, 0xFF, 0x58, 0x02, 0x04, 0x02}), 23, "meta event 0x58 of 2 bytes"},
        {"an end of track with data", header(0, 1, 480) + chunk("MTrk", {0x00, 0xFF, 0x2F, 0x01, 0x00}), 23,
         "meta event 0x2F of 1 bytes"},
        {"a truncated last track", header(0, 1, 480) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 100} + note, 26,
         "is truncated: track 1 has no end-of-track event before the end of the file"},
        {"a truncated last track ending inside an event",
         header(1, 2, 480) + track(note) + Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0} + note + Bytes{0x10, 0x90, 0x3E}, 45,
         "ends inside an event of track 2"},
        {"an event cut by its track's end", header(0, 1, 480) + chunk("MTrk", {0x00, 0x90, 0x3C}), 25,
         "ends inside an event of track 1"},
    };
    // Each case must raise MidiFileError; any other exception escapes the loop and fails the test.
    for (const Case& c : cases) {
        try {
            parse(c.bytes);
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const render::MidiFileError& error) {
            const std::string message = error.what();
            // The offset is checked both as a value and as the start of the message, after the
            // file's name.
            EXPECT_EQ(error.offset(), c.offset) << c.what << ": " << message;
            EXPECT_EQ(message.rfind("MIDI file 'test.mid', byte " + std::to_string(c.offset) + ": ", 0), 0u)
                << c.what << ": " << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
            // Every refusal must be one line.
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.what;
        }
    }
}

}  // namespace
