#include "hosting/clap/ClapEvents.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace hosting {

ClapInputEvents::ClapInputEvents() : table{this, sizeOf, eventAt} {}

void ClapInputEvents::clear() {
    storage.clear();
    order.clear();
    sysexBytes.clear();
}

void ClapInputEvents::add(const clap::EventHeader& event) {
    const std::size_t offset = storage.size();
    storage.resize(offset + (event.size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    std::memcpy(&storage[offset], &event, event.size);
    order.push_back(offset);
}

// The buffer points into the list's own copy, which lives as long as the block's events.
void ClapInputEvents::addSysex(const clap::EventMidiSysex& event) {
    sysexBytes.emplace_back(event.buffer, event.buffer + event.size);
    clap::EventMidiSysex copy = event;
    copy.buffer = sysexBytes.back().data();
    add(copy.header);
}

const clap::EventHeader* ClapInputEvents::header(std::size_t offset) const {
    return reinterpret_cast<const clap::EventHeader*>(&storage[offset]);
}

void ClapInputEvents::sortByTime() {
    // Offsets grow in the order events came, so ending on them keeps that
    // order at one time: stable without std::stable_sort's buffer, which the
    // audio thread may not allocate.
    const auto key = [&](std::size_t offset) {
        const clap::EventHeader* event = header(offset);
        return std::make_tuple(event->time, event->type != clap::kEventParamValue, offset);
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

std::uint32_t CLAP_CALL ClapInputEvents::sizeOf(const clap::InputEvents* list) {
    return static_cast<const ClapInputEvents*>(list->ctx)->size();
}

const clap::EventHeader* CLAP_CALL ClapInputEvents::eventAt(const clap::InputEvents* list, std::uint32_t index) {
    const auto* events = static_cast<const ClapInputEvents*>(list->ctx);
    return index < events->order.size() ? events->header(events->order[index]) : nullptr;
}

ClapOutputEvents::ClapOutputEvents() : table{this, take} {}

bool CLAP_CALL ClapOutputEvents::take(const clap::OutputEvents*, const clap::EventHeader*) { return true; }

}  // namespace hosting
