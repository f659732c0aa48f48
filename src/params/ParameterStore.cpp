#include "params/ParameterStore.h"

namespace quorvel {

ParameterStore::ParameterStore(const ParameterTable& table) : valueCount(table.count()) {
    for (int i = 0; i < param::kMaxCount; ++i) values[i].store(i < valueCount ? table[i].defaultValue : 0.0f);
    for (auto& bits : pending) bits.store(0);
}

void ParameterStore::set(int index, float value) {
    if (index < 0 || index >= valueCount) return;
    values[index].store(value, std::memory_order_relaxed);
    // Released after the value: a reader that sees the mark sees this value or a later one.
    for (auto& bits : pending) bits.fetch_or(1u << index, std::memory_order_release);
}

float ParameterStore::get(int index) const {
    if (index < 0 || index >= valueCount) return 0.0f;
    return values[index].load(std::memory_order_relaxed);
}

}  // namespace quorvel
