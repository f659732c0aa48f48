// The event lists of a CLAP block: what the host sends, copied into storage
// that grows between blocks and sorted by time (equal times keep their
// order), and where the plug-in's own events go, taken and forgotten.
#pragma once

#include <cstdint>
#include <vector>

#include "clap/Clap.h"

namespace hosting {

class ClapInputEvents {
public:
    ClapInputEvents();
    ClapInputEvents(const ClapInputEvents&) = delete;
    ClapInputEvents& operator=(const ClapInputEvents&) = delete;

    void clear();
    // A copy of header.size bytes; a sysex event's bytes are copied too.
    void add(const clap::EventHeader& event);
    void addSysex(const clap::EventMidiSysex& event);
    // Stable: events of one time stay in the order they were added, parameter
    // values before the rest, so the notes of that time hear them.
    void sortByTime();
    std::uint32_t size() const { return static_cast<std::uint32_t>(order.size()); }
    const clap::InputEvents* list() const { return &table; }

private:
    static std::uint32_t CLAP_CALL sizeOf(const clap::InputEvents* list);
    static const clap::EventHeader* CLAP_CALL eventAt(const clap::InputEvents* list, std::uint32_t index);
    const clap::EventHeader* header(std::size_t offset) const;

    clap::InputEvents table;
    std::vector<std::uint64_t> storage;  // events at 8-byte boundaries
    std::vector<std::size_t> order;      // offsets into storage, in time order once sorted
    std::vector<std::vector<std::uint8_t>> sysexBytes;
};

// Pushed events are accepted and dropped: nothing a plug-in sends changes the render.
class ClapOutputEvents {
public:
    ClapOutputEvents();
    const clap::OutputEvents* list() const { return &table; }

private:
    static bool CLAP_CALL take(const clap::OutputEvents* list, const clap::EventHeader* event);
    clap::OutputEvents table;
};

}  // namespace hosting
