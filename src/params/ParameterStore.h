// The meeting point of the threads: hosts and the editor write parameter
// values from any thread; the audio thread and the editor each take the
// values that changed since they last looked.
#pragma once

#include <atomic>
#include <cstdint>

#include "params/ParameterTable.h"

namespace quorvel {

class ParameterStore {
public:
    // Each reader has its own record of what it has not seen yet.
    enum Reader { Engine, Editor, kReaders };

    explicit ParameterStore(const ParameterTable& table);

    int count() const { return valueCount; }
    // Any thread. Values are clamped into 0..1; values that are not finite,
    // and indices out of range, are ignored.
    void set(int index, float value);
    // Any thread. 0 for indices out of range.
    float get(int index) const;

    // Calls apply(index, value) for every value set since reader last took
    // its changes. Each reader takes from one thread only.
    template <typename Apply>
    void takeChanges(Reader reader, Apply&& apply) {
        std::uint32_t changed = pending[reader].exchange(0, std::memory_order_acquire);
        for (int index = 0; changed != 0; ++index, changed >>= 1)
            if ((changed & 1u) != 0) apply(index, values[index].load(std::memory_order_relaxed));
    }
    // Forgets what reader has not seen, for a reader about to read everything.
    void markSeen(Reader reader) { pending[reader].store(0, std::memory_order_relaxed); }

    // The live values as consecutive 32-bit floats: the state chunk hosts read.
    void* liveValues() { return values; }

private:
    static_assert(sizeof(std::atomic<float>) == sizeof(float) && std::atomic<float>::is_always_lock_free,
                  "the state chunk is the live array of floats");
    static_assert(param::kMaxCount <= 32, "one bit per parameter in a 32-bit mask");

    std::atomic<float> values[param::kMaxCount];
    std::atomic<std::uint32_t> pending[kReaders];
    int valueCount;
};

}  // namespace quorvel
