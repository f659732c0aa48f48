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

// The bytes a message of this status needs; 0 for system exclusive and for
// data bytes without a status, which the instrument never reads.
constexpr unsigned messageLength(unsigned char status) {
    if (status < 0x80 || status == 0xF0 || status == 0xF7) return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

}  // namespace quorvel::midi
