// Sample positions of the messages in a MIDI file: tempo changes from any
// track, SMPTE time, the order of simultaneous messages, the length limit,
// the demo songs timed to the bit as the earlier reader timed them, and the
// choice of channels and tracks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "midi/MidiFile.h"
#include "midi/MidiSelection.h"
#include "midi/MidiSource.h"
#include "process/RenderError.h"

namespace {

using namespace midibytes;

render::MidiSong schedule(const Bytes& bytes, double maxSeconds = 3600.0, const render::MidiSelection& selection = {}) {
    return render::scheduleSong(render::parseMidiFile(bytes.data(), bytes.size(), "test.mid"), 44100.0, maxSeconds,
                                120.0, selection);
}

std::vector<std::int64_t> frames(const render::MidiSong& song) {
    std::vector<std::int64_t> all;
    for (const render::TimedMidi& message : song.messages) all.push_back(message.frame);
    return all;
}

Bytes noteOn(std::uint32_t delta, unsigned char key) { return varLen(delta) + Bytes{0x90, key, 0x64}; }

TEST(MidiTiming, TempoChangesOnAnyTrackTimeEveryTrack) {
    // 480 ticks per quarter: 0.5 s a quarter, then 0.25 s from tick 480 on.
    const Bytes notes = noteOn(0, 60) + noteOn(480, 62) + noteOn(480, 64);
    const Bytes conductor = tempo(480, 250000);
    EXPECT_EQ(frames(schedule(header(1, 2, 480) + track(notes) + track(conductor))),
              (std::vector<std::int64_t>{0, 22050, 33075}));
}

TEST(MidiTiming, TheLastOfSeveralTempoChangesOnOneTickHolds) {
    const Bytes notes = noteOn(960, 60);
    const Bytes conductor = tempo(480, 1000000) + tempo(0, 250000);
    EXPECT_EQ(frames(schedule(header(1, 2, 480) + track(notes) + track(conductor))),
              (std::vector<std::int64_t>{33075}));
}

// The earlier reader also began a tempo segment at each time signature, and
// the split changes the rounding: tick 170 at 120 ticks per quarter is
// 31237.5 frames exactly, 31237.4999... through a segment starting at tick 1.
TEST(MidiTiming, ATimeSignatureSplitsTheTempoMapAsBefore) {
    const Bytes events = Bytes{0x01, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08} + noteOn(169, 60);
    EXPECT_EQ(frames(schedule(header(0, 1, 120) + track(events))), (std::vector<std::int64_t>{31237}));
    EXPECT_EQ(frames(schedule(header(0, 1, 120) + track(noteOn(170, 60)))), (std::vector<std::int64_t>{31238}));
}

TEST(MidiTiming, SmpteTicksLastTheSameWhateverTheTempo) {
    // 25 frames of 40 ticks: a millisecond a tick. 29.97 frames of 10 ticks: 30000 ticks in 100.1 s.
    const Bytes events = tempo(0, 250000) + noteOn(1000, 60);
    EXPECT_EQ(frames(schedule(header(0, 1, 0xE7 << 8 | 40) + track(events))), (std::vector<std::int64_t>{44100}));
    EXPECT_EQ(frames(schedule(header(0, 1, 0xE3 << 8 | 10) + track(noteOn(30000, 60)))),
              (std::vector<std::int64_t>{4414410}));
}

TEST(MidiTiming, MessagesOnOneTickKeepTheOrderOfTheirTracks) {
    const Bytes first = Bytes{0x00, 0x90, 0x01, 0x64, 0x00, 0x90, 0x02, 0x64} + noteOn(10, 5);
    const Bytes second = Bytes{0x00, 0x91, 0x03, 0x64, 0x0A, 0x91, 0x04, 0x64};
    std::vector<int> keys;
    for (const render::TimedMidi& message : schedule(header(1, 2, 480) + track(first) + track(second)).messages)
        keys.push_back(message.data1);
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 5, 4}));
}

// Meta events and escaped bytes that are no sysex message (here a clock tick)
// are not played; a sysex message the track never ends is dropped.
TEST(MidiTiming, ChannelMessagesAndWholeSysexMessagesArePlayed) {
    const Bytes events = Bytes{0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xFF, 0x01, 0x01, 0x41, 0x00, 0xC3, 0x05} +
                         Bytes{0x00, 0xF7, 0x01, 0xF8, 0x00, 0xF0, 0x02, 0x7E, 0x7F};
    const render::MidiSong song = schedule(midibytes::song(events));
    const std::vector<render::TimedMidi>& played = song.messages;
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(song.sysexOf(played[0]), (std::vector<unsigned char>{0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(played[1].status, 0xC3);
    EXPECT_EQ(played[1].data1, 0x05);
    EXPECT_EQ(played[1].data2, 0x00);
    EXPECT_TRUE(song.sysexOf(played[1]).empty());
}

TEST(MidiTiming, RefusesASongLongerThanTheLimitBeforeTimingIt) {
    // A note at 4 s (480 ticks per quarter at 120 bpm); the end of the track may lie later.
    const Bytes bytes = song(noteOn(3840, 60) + varLen(0x0FFFFFFF) + Bytes{0xFF, 0x01, 0x00});
    EXPECT_EQ(frames(schedule(bytes, 4.0)), (std::vector<std::int64_t>{176400}));
    try {
        schedule(bytes, 3.5);
        ADD_FAILURE() << "a song of 4 s passed a limit of 3.5 s";
    } catch (const render::RenderError& error) {
        EXPECT_STREQ(error.what(),
                     "MIDI file 'test.mid' plays for 4 seconds, longer than the limit of 3.5 (--max-length)");
    }
    // Division 1 and one delta of 0x0FFFFFFF ticks: 134217727.5 s, whose frame would not fit a render.
    EXPECT_THROW(schedule(header(0, 1, 1) + track(noteOn(0x0FFFFFFF, 60))), render::RenderError);
}

std::uint64_t checksum(const render::MidiSong& song) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::uint64_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (const render::TimedMidi& message : song.messages) {
        for (int shift = 0; shift < 64; shift += 8) mix(static_cast<std::uint64_t>(message.frame) >> shift & 0xFF);
        mix(message.status);
        mix(message.data1);
        mix(message.data2);
    }
    return hash;
}

// Recorded with the reader the demo renders were first made with.
TEST(MidiTiming, DemoSongsKeepTheirTimingToTheSample) {
    struct Case {
        const char* file;
        double rate;
        std::size_t messages;
        std::uint64_t checksum;
    };
    const Case cases[] = {
        {"bassline.mid", 44100.0, 79, 0x14d5812efd00c624ull},
        {"bassline.mid", 48000.0, 79, 0x1c6023c600559896ull},
        {"chords.mid", 44100.0, 64, 0x276479f5e4fb9ab7ull},
        {"chords.mid", 48000.0, 64, 0x5b64e9050059e00bull},
    };
    for (const Case& c : cases) {
        const render::MidiSong song =
            render::scheduleSong(render::loadMidiFile(std::string(QUORVEL_DEMO_DIR) + "/" + c.file), c.rate, 3600.0);
        EXPECT_EQ(song.messages.size(), c.messages) << c.file << " at " << c.rate;
        EXPECT_EQ(checksum(song), c.checksum) << c.file << " at " << c.rate;
    }
}

// Track 1 changes the tempo at tick 480 and plays on channel 10; tick 960
// is 33075 frames, tick 1440 44100.
Bytes songOfThreeTracks() {
    const Bytes first = tempo(480, 250000) + varLen(480) + Bytes{0x99, 38, 0x64};
    const Bytes second = noteOn(0, 60) + varLen(480) + Bytes{0x99, 36, 0x64} + varLen(480) + Bytes{0x9A, 62, 0x64} +
                         Bytes{0x00, 0xF0, 0x02, 0x7E, 0xF7};
    const Bytes third = varLen(1440) + Bytes{0x91, 64, 0x64};
    return header(1, 3, 480) + track(first) + track(second) + track(third);
}

TEST(MidiSelection, ChoosesChannelMessagesByChannelAndTrackButNeverChangesTheTiming) {
    struct Case {
        const char* channels;
        const char* tracks;
        std::vector<std::vector<std::int64_t>> played;  // frame, status, key
    };
    const Case cases[] = {
        {"1-16",
         "",
         {{0, 0x90, 60}, {22050, 0x99, 36}, {33075, 0x99, 38}, {33075, 0x9A, 62}, {33075, 0xF0, 0}, {44100, 0x91, 64}}},
        {"1-9,11", "", {{0, 0x90, 60}, {33075, 0x9A, 62}, {33075, 0xF0, 0}, {44100, 0x91, 64}}},
        {"1-16", "2,3", {{0, 0x90, 60}, {22050, 0x99, 36}, {33075, 0x9A, 62}, {33075, 0xF0, 0}, {44100, 0x91, 64}}},
        {"1-16", "3", {{44100, 0x91, 64}}},
        {"10", "1,3", {{33075, 0x99, 38}}},
        {"2", "2", {{33075, 0xF0, 0}}},  // a sysex message belongs to no channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--channels ") + c.channels + " --tracks " + c.tracks);
        render::MidiSelection selection;
        selection.channels = render::readChannelList(c.channels);
        if (*c.tracks != '\0') selection.tracks = render::readNumberList(c.tracks, 1, 65535, "--tracks");
        std::vector<std::vector<std::int64_t>> played;
        for (const render::TimedMidi& message : schedule(songOfThreeTracks(), 3600.0, selection).messages)
            played.push_back({message.frame, message.status, message.data1});
        EXPECT_EQ(played, c.played);
    }
}

TEST(MidiSelection, RefusesATrackTheFileLacks) {
    render::MidiSelection selection;
    selection.tracks = {2, 4};
    try {
        schedule(songOfThreeTracks(), 3600.0, selection);
        ADD_FAILURE() << "track 4 of 3 was chosen";
    } catch (const render::RenderError& error) {
        EXPECT_STREQ(error.what(), "--tracks: MIDI file 'test.mid' has no track 4, only 1 to 3 (see --info FILE.mid)");
    }
}

TEST(MidiSelection, ReadsListsOfNumbersAndRanges) {
    struct Case {
        const char* text;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"1-9,11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}}, {"16", {16}}, {"3,1,2-3", {1, 2, 3}}, {"7-7", {7}}, {"010", {10}},
    };
    for (const Case& c : cases) EXPECT_EQ(render::readNumberList(c.text, 1, 16, "--channels"), c.numbers) << c.text;
    EXPECT_EQ(render::readChannelList("1-9,11"), 0x05FF);
    EXPECT_EQ(render::readChannelList("16"), 0x8000);
}

TEST(MidiSelection, RefusesListsThatAreNotNumbersAndRangesInRange) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"", "'' is not a number"},
        {"0", "0 lies outside 1 to 16"},
        {"17", "17 lies outside 1 to 16"},
        {"1-17", "17 lies outside 1 to 16"},
        {"3-1", "the range 3-1 runs backwards"},
        {"1,,2", "'' is not a number"},
        {"1,", "'' is not a number"},
        {"1-", "'' is not a number"},
        {"-3", "'' is not a number"},
        {"1-2-3", "'2-3' is not a number"},
        {" 1", "' 1' is not a number"},
        {"+2", "'+2' is not a number"},
        {"1.5", "'1.5' is not a number"},
        {"ten", "'ten' is not a number"},
        {"99999999999", "'99999999999' is not a number"},
    };
    for (const Case& c : cases) {
        try {
            render::readChannelList(c.text);
            ADD_FAILURE() << "'" << c.text << "' was read";
        } catch (const render::RenderError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(std::string("--channels '") + c.text + "': " + c.says + " (", 0), 0u) << message;
        }
    }
}

}  // namespace
