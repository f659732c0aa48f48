// The CLAP host's event list and state streams, in process: the order a
// block's events reach the plug-in in, sysex bytes that outlive their
// source, and streams that never reach past their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "hosting/clap/ClapEvents.h"
#include "hosting/clap/ClapStreams.h"

namespace {

// Builds a note-on in the core event space at the given sample offset within the block; the
// header's size field is the whole event's size, and its flags are zero.
clap::EventNote note(std::uint32_t time, std::int16_t key) {
    clap::EventNote event{};
    event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventNoteOn, 0};
    event.key = key;
    return event;
}

clap::EventParamValue value(std::uint32_t time, clap::Id id) {
    clap::EventParamValue event{};
    event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventParamValue, 0};
    event.paramId = id;
    return event;
}

// (time, key or parameter id) as the plug-in reads them.
std::vector<std::pair<std::uint32_t, int>> heard(const clap::InputEvents& list) {
    std::vector<std::pair<std::uint32_t, int>> events;
    for (std::uint32_t i = 0; i < list.size(&list); ++i) {
        const clap::EventHeader* event = list.get(&list, i);
        const int what = event->type == clap::kEventParamValue
                             ? 100 + static_cast<int>(reinterpret_cast<const clap::EventParamValue*>(event)->paramId)
                             : reinterpret_cast<const clap::EventNote*>(event)->key;
        events.emplace_back(event->time, what);
    }
    return events;
}

// Traced from the adds: the two values at time 0 come first, in the order added (101, then 102).
// The notes at time 0 keep their order (60, then 62). Then come time 3 (63) and time 7 (61). This
// shows both the stable sort and values going ahead of notes at the same time.
TEST(ClapEvents, ByTimeStablyWithValuesBeforeTheNotesOfTheirTime) {
    hosting::ClapInputEvents events;
    events.add(note(0, 60).header);
    events.add(note(7, 61).header);
    events.add(value(0, 1).header);
    events.add(note(0, 62).header);
    events.add(note(3, 63).header);
    events.add(value(0, 2).header);
    events.sortByTime();
    const std::vector<std::pair<std::uint32_t, int>> expected = {{0, 101}, {0, 102}, {0, 60},
                                                                 {0, 62},  {3, 63},  {7, 61}};
    EXPECT_EQ(heard(*events.list()), expected);
    // Index 6 is one past the six events, and the list answers it with null.
    EXPECT_EQ(events.list()->get(events.list(), 6), nullptr);
    events.clear();
    EXPECT_EQ(events.list()->size(events.list()), 0u);
}

TEST(ClapEvents, SysexBytesAreTheListsOwn) {
    hosting::ClapInputEvents events;
    std::vector<std::uint8_t> bytes = {0xF0, 0x7E, 0x7F, 0xF7};
    clap::EventMidiSysex sysex{};
    sysex.header = {sizeof sysex, 0, clap::kCoreEventSpace, clap::kEventMidiSysex, 0};
    sysex.buffer = bytes.data();
    sysex.size = static_cast<std::uint32_t>(bytes.size());
    events.addSysex(sysex);
    // A hundred more copies make the list's storage grow. If the first event still pointed into
    // the caller's vector or into outgrown storage, the bytes checked below would not match.
    for (int i = 0; i < 100; ++i) events.addSysex(sysex);  // storage grows under the first
    const std::vector<std::uint8_t> sent = bytes;
    // Zeroing the caller's bytes after the adds shows that the kept event reads from its own copy.
    bytes.assign(bytes.size(), 0);
    const auto* kept = reinterpret_cast<const clap::EventMidiSysex*>(events.list()->get(events.list(), 0));
    ASSERT_EQ(kept->size, sent.size());
    EXPECT_EQ(std::vector<std::uint8_t>(kept->buffer, kept->buffer + kept->size), sent);
}

TEST(ClapStreams, ReadsEndAtTheBytesAndWritesAtTheLimit) {
    const std::vector<unsigned char> state = {1, 2, 3, 4, 5};
    hosting::ClapStateReader reader(state);
    const clap::InputStream* in = reader.stream();
    unsigned char buffer[16] = {};
    EXPECT_EQ(in->read(in, buffer, 2), 2);
    // Asking for UINT64_MAX bytes returns only the 3 that are left, so the request is clamped to
    // what remains.
    EXPECT_EQ(in->read(in, buffer + 2, UINT64_MAX), 3);
    EXPECT_EQ(in->read(in, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 5), state);
    // A null buffer is refused with -1, even with bytes still to read.
    EXPECT_EQ(in->read(in, nullptr, 1), -1);

    // The limit is 6 bytes. Writing 5 fits. Writing 2 more would make 7, so that write answers -1
    // and adds nothing. A single byte after that still fits and brings the total to exactly 6.
    hosting::ClapStateWriter writer(6);
    const clap::OutputStream* out = writer.stream();
    EXPECT_EQ(out->write(out, state.data(), 5), 5);
    EXPECT_EQ(out->write(out, state.data(), 2), -1);
    EXPECT_TRUE(writer.overflowed());
    EXPECT_EQ(out->write(out, state.data(), 1), 1);
    EXPECT_EQ(writer.bytes(), (std::vector<unsigned char>{1, 2, 3, 4, 5, 1}));
}

}  // namespace
