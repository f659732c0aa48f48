/*
 * Writes each cycle's input atom sequence with the LV2 atom forge: an optional time position
 * object at frame 0, then the MIDI events, with the buffer doubled until all of it fits. It also
 * marks an output buffer as a Chunk spanning its whole capacity for the plug-in to fill. The URIDs
 * for MIDI and the time keys are mapped once at construction, and the forge keeps the same map.
 */
#include "hosting/lv2/Lv2Sequences.h"

#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

namespace hosting {

namespace {

// The bytes of a channel or system message by its status; 0 for a data byte.
std::uint32_t messageLength(unsigned char status) {
    // Examples: 0x90 gives 3; 0xC0 and 0xD0 give 2, since masking with 0xE0 yields 0xC0 for both;
    // 0xF1 and 0xF3 give 2; 0xF2 gives 3; other system bytes such as 0xF8 give 1.
    if (status < 0x80) return 0;
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    return status == 0xF2 ? 3 : 1;
}

}  // namespace

Lv2Sequences::Lv2Sequences(LV2_URID_Map* map)
    : midiEvent(map->map(map->handle, LV2_MIDI__MidiEvent)),
      position(map->map(map->handle, LV2_TIME__Position)),
      frame(map->map(map->handle, LV2_TIME__frame)),
      speed(map->map(map->handle, LV2_TIME__speed)),
      bar(map->map(map->handle, LV2_TIME__bar)),
      barBeat(map->map(map->handle, LV2_TIME__barBeat)),
      beat(map->map(map->handle, LV2_TIME__beat)),
      beatUnit(map->map(map->handle, LV2_TIME__beatUnit)),
      beatsPerBar(map->map(map->handle, LV2_TIME__beatsPerBar)),
      beatsPerMinute(map->map(map->handle, LV2_TIME__beatsPerMinute)) {
    lv2_atom_forge_init(&forge, map);
}

bool Lv2Sequences::writeInput(AtomBuffer& buffer, const SongPosition* song, const std::vector<BlockEvent>& events) {
    bool moved = false;
    // Each failure doubles the buffer and rewrites everything from the start.
    while (!write(buffer, song, events)) {
        buffer.assign(buffer.size() * 2, 0);
        // assign may reallocate, so a true result tells the caller the address connected to the
        // port may be stale.
        moved = true;
    }
    return moved;
}

void Lv2Sequences::offerOutput(AtomBuffer& buffer) const {
    auto* atom = reinterpret_cast<LV2_Atom*>(buffer.data());
    // The body size is the capacity in bytes minus the 8-byte header, so an 8192-byte buffer
    // offers 8184.
    atom->type = forge.Chunk;
    atom->size = static_cast<std::uint32_t>(buffer.size() * sizeof buffer[0] - sizeof(LV2_Atom));
}

bool Lv2Sequences::write(AtomBuffer& buffer, const SongPosition* song, const std::vector<BlockEvent>& events) {
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size() * sizeof buffer[0]);
    LV2_Atom_Forge_Frame sequence;
    // Zero when even the sequence header does not fit.
    if (lv2_atom_forge_sequence_head(&forge, &sequence, 0) == 0) return false;
    // The position goes first, at frame 0, ahead of every event.
    bool fits = song == nullptr || writePosition(*song);
    for (const BlockEvent& event : events) {
        if (!fits) break;
        // A non-empty sysex is sent as it is, and its status and data bytes are ignored.
        const bool sysex = !event.sysex.empty();
        const unsigned char message[3] = {event.status, event.data1, event.data2};
        const std::uint32_t size = sysex ? static_cast<std::uint32_t>(event.sysex.size()) : messageLength(event.status);
        // A stray data byte as status gives size 0 and is skipped.
        if (size == 0) continue;
        // After the first failure the rest are skipped and false is returned, so writeInput
        // retries with a larger buffer.
        fits = lv2_atom_forge_frame_time(&forge, event.frame) != 0 &&
               lv2_atom_forge_atom(&forge, size, midiEvent) != 0 &&
               lv2_atom_forge_write(&forge, sysex ? event.sysex.data() : message, size) != 0;
    }
    // The sequence is closed even on failure; a failed write is discarded by the retry anyway.
    lv2_atom_forge_pop(&forge, &sequence);
    return fits;
}

// Beats count in the signature's beat unit, and the tempo with them.
bool Lv2Sequences::writePosition(const SongPosition& song) {
    // In 6/8 this is 1.5, so a song at 120 quarters per minute is written as 180 beats per minute,
    // and beats count in eighths.
    const double beatsPerQuarter = song.denominator / 4.0;
    const auto barBeats = static_cast<float>((song.quarters - song.barStartQuarters) * beatsPerQuarter);
    LV2_Atom_Forge_Frame object;
    if (lv2_atom_forge_frame_time(&forge, 0) == 0 || lv2_atom_forge_object(&forge, &object, 0, position) == 0)
        return false;
    // Speed is 1 while playing and 0 when stopped; no other speed is written.
    const bool fits =
        lv2_atom_forge_key(&forge, frame) != 0 && lv2_atom_forge_long(&forge, song.frame) != 0 &&
        lv2_atom_forge_key(&forge, speed) != 0 && lv2_atom_forge_float(&forge, song.playing ? 1.0f : 0.0f) != 0 &&
        lv2_atom_forge_key(&forge, bar) != 0 && lv2_atom_forge_long(&forge, song.bar) != 0 &&
        lv2_atom_forge_key(&forge, barBeat) != 0 && lv2_atom_forge_float(&forge, barBeats) != 0 &&
        lv2_atom_forge_key(&forge, beat) != 0 && lv2_atom_forge_double(&forge, song.quarters * beatsPerQuarter) != 0 &&
        lv2_atom_forge_key(&forge, beatUnit) != 0 && lv2_atom_forge_int(&forge, song.denominator) != 0 &&
        lv2_atom_forge_key(&forge, beatsPerBar) != 0 &&
        lv2_atom_forge_float(&forge, static_cast<float>(song.numerator)) != 0 &&
        lv2_atom_forge_key(&forge, beatsPerMinute) != 0 &&
        lv2_atom_forge_float(&forge, static_cast<float>(song.beatsPerMinute * beatsPerQuarter)) != 0;
    lv2_atom_forge_pop(&forge, &object);
    return fits;
}

}  // namespace hosting
