// What --info FILE.mid says of a MIDI file: its length both to the
// end-of-track marks and to the last note, and track names as text.
#include <gtest/gtest.h>

#include <string>

#include "MidiBytes.h"
#include "midi/MidiFile.h"
#include "midi/MidiInfo.h"
#include "hosting/PrintableText.h"

namespace {

using namespace midibytes;

// Parses the bytes under the name test.mid and returns the text that --info prints for them.
std::string describe(const Bytes& bytes) {
    return render::describeMidiFile(render::parseMidiFile(bytes.data(), bytes.size(), "test.mid"));
}

// An end-of-track meta event (FF 2F 00) placed the given number of ticks after the previous event.
Bytes endAfter(std::uint32_t delta) { return varLen(delta) + Bytes{0xFF, 0x2F, 0x00}; }

// A track-name meta event (FF 03) at delta 0, with its length written as a variable-length
// quantity.
Bytes trackName(const Bytes& name) {
    return Bytes{0x00, 0xFF, 0x03} + varLen(static_cast<std::uint32_t>(name.size())) + name;
}

// 480 ticks per quarter at 120 bpm: a second is 960 ticks.
TEST(MidiInfo, GivesTheLengthToTheEndOfTrackMarksAndToTheLastNote) {
    // The end mark lies at 1920 + 480 + 28800 = 31200 ticks, which is 32.5 s at 960 ticks a
    // second; this later end sets the length, while the last note comes from the other track.
    const Bytes notes = Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(1920) + Bytes{0x80, 0x3C, 0x00} + varLen(480) +
                        Bytes{0xB0, 0x07, 0x64} + endAfter(28800);  // at 32.5 s
    // No note-off follows, so the last note is this note-on at tick 3840, and 3840 / 960 = 4 s.
    const Bytes shorter = varLen(3840) + Bytes{0x91, 0x40, 0x64};   // a note left on at 4 s, the end there too
    const std::string text = describe(header(1, 2, 480) + chunk("MTrk", notes) + track(shorter));
    EXPECT_NE(text.find("Length:     32.500 s (0:32.500) to the end-of-track marks (tick 31200)\n"
                        "            4.000 s (0:04.000) to the last note (tick 3840)\n"),
              std::string::npos)
        << text;

    // A program change is no note; 57600 + 480 = 58080 ticks is 60.5 s, shown in minutes as
    // 1:00.500.
    const std::string noNotes =
        describe(header(0, 1, 480) + chunk("MTrk", Bytes{0x00, 0xC0, 0x05} + endAfter(57600 + 480)));
    EXPECT_NE(noNotes.find("Length:     60.500 s (1:00.500) to the end-of-track marks (tick 58080)\n"
                           "            (no notes)\n"),
              std::string::npos)
        << noNotes;
}

TEST(MidiInfo, ShowsTrackNamesAsTextWithOtherBytesEscaped) {
    // The name keeps a valid two-byte UTF-8 sequence, but 0xE9 is followed by 0x0A, which cannot
    // continue it, so both bytes are escaped.
    const std::string text = describe(header(1, 2, 480) + track(trackName({'B', 'a', 0xC3, 0x9F, 0xE9, 0x0A})) +
                                      track(Bytes{0x00, 0x90, 0x3C, 0x64} + trackName({'2'})));
    EXPECT_NE(text.find("  1  \"Ba\xC3\x9F\\xE9\\x0A\": 1 events, 0 notes"), std::string::npos) << text;
    // This name follows a note, so the track counts two events and one note.
    EXPECT_NE(text.find("  2  \"2\": 2 events, 1 notes"), std::string::npos) << text;
}

TEST(PrintableText, KeepsUtf8AndEscapesEveryOtherByte) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* printed;
    };
    // C1 controls are escaped even in valid UTF-8, as are overlong forms, surrogates and code
    // points past U+10FFFF; a backslash or quote gains a backslash, and a broken sequence escapes
    // only its own bytes.
    const Case cases[] = {
        {"plain", {'P', 'i', 'a', 'n', 'o', ' ', '1'}, "Piano 1"},
        {"two, three and four bytes",
         {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x8E, 0xB9},
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"},
        {"the last code point", {0xF4, 0x8F, 0xBF, 0xBF}, "\xF4\x8F\xBF\xBF"},
        {"Latin-1", {'C', 'a', 'f', 0xE9}, "Caf\\xE9"},
        {"control characters", {0x00, 0x09, 0x1B, 0x7F}, "\\x00\\x09\\x1B\\x7F"},
        {"a C1 control in UTF-8", {0xC2, 0x85, 0xC2, 0xA0}, "\\xC2\\x85\xC2\xA0"},
        {"a backslash and quotes", {'\\', '"', 'x', '"'}, "\\\\\\\"x\\\""},
        {"an overlong slash", {0xC0, 0xAF}, "\\xC0\\xAF"},
        {"an overlong three-byte form", {0xE0, 0x80, 0xAF}, "\\xE0\\x80\\xAF"},
        {"a surrogate", {0xED, 0xA0, 0x80}, "\\xED\\xA0\\x80"},
        {"past U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, "\\xF4\\x90\\x80\\x80"},
        {"a lone continuation byte", {0x80, 'a'}, "\\x80a"},
        {"a sequence cut by the end", {'a', 0xE2, 0x82}, "a\\xE2\\x82"},
        {"a sequence cut by another", {0xE2, 0x82, 'b'}, "\\xE2\\x82b"},
        {"empty", {}, ""},
    };
    // Each case's name goes into the failure message, so a failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(hosting::printableText({c.bytes.data(), c.bytes.size()}), c.printed) << c.what;
}

}  // namespace
