// The editor's gestures on their way to the host: written on the main thread,
// read by whichever thread next hands the host events (process or flush),
// which never run at once. Without locks or allocation; a full queue drops.
#pragma once

#include <atomic>
#include <cstdint>

namespace quorvel::clapformat {

struct Edit {
    enum Kind : std::uint8_t { Begin, Value, End } kind;
    int index;
    float value;
};

class EditQueue {
public:
    bool push(const Edit& edit) {
        const std::uint32_t tail = written.load(std::memory_order_relaxed);
        if (tail - read.load(std::memory_order_acquire) == kCapacity) return false;
        slots[tail % kCapacity] = edit;
        written.store(tail + 1, std::memory_order_release);
        return true;
    }

    template <typename Take>
    void drain(Take&& take) {
        std::uint32_t head = read.load(std::memory_order_relaxed);
        const std::uint32_t tail = written.load(std::memory_order_acquire);
        for (; head != tail; ++head) take(slots[head % kCapacity]);
        read.store(head, std::memory_order_release);
    }

private:
    static constexpr std::uint32_t kCapacity = 256;
    Edit slots[kCapacity];
    std::atomic<std::uint32_t> written{0};
    std::atomic<std::uint32_t> read{0};
};

}  // namespace quorvel::clapformat
