// The MIDI messages the instruments read.
#pragma once

namespace quorvel::midi {

constexpr int kStatusMask = 0xF0;  // the message type; the low bits are the channel
constexpr int kDataMask = 0x7F;
constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;  // with velocity 0, a note-off
constexpr int kControlChange = 0xB0;

// Controllers that silence everything.
constexpr int kAllNotesOff = 123;
constexpr int kPolyModeOn = 126;

}  // namespace quorvel::midi
