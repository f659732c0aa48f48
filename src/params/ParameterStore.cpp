#include "params/ParameterStore.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

ParameterStore::ParameterStore(const ParameterTable& table) : valueCount(table.count()) {
    for (int i = 0; i < param::kMaxCount; ++i) values[i].store(i < valueCount ? table[i].defaultValue : 0.0f);
    for (auto& bits : pending) bits.store(0);
}

// A value outside 0..1 would drive the filter or the envelopes out of
// bounds, and one not-a-number would spoil every later note.
void ParameterStore::set(int index, float value) {
    if (index < 0 || index >= valueCount || !std::isfinite(value)) return;
    values[index].store(std::clamp(value, 0.0f, 1.0f), std::memory_order_relaxed);
    // Released after the value: a reader that sees the mark sees this value or a later one.
    for (auto& bits : pending) bits.fetch_or(1u << index, std::memory_order_release);
}

float ParameterStore::get(int index) const {
    if (index < 0 || index >= valueCount) return 0.0f;
    return values[index].load(std::memory_order_relaxed);
}

}  // namespace quorvel
