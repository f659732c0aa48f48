// The channels of one processing call, each with guard samples before and
// after it that the plug-in must leave as they are: a plug-in that writes
// past sampleFrames overwrites the host's memory.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace validate {

template <typename Sample>
class GuardedChannels {
public:
    static constexpr std::size_t kGuard = 64;

    // Silent channels of frames samples each.
    void prepare(std::size_t channels, std::size_t frames) {
        length = frames;
        storage.resize(channels);
        pointerList.clear();
        for (std::vector<Sample>& channel : storage) {
            channel.resize(frames + 2 * kGuard);
            std::memset(channel.data(), kPattern, kGuard * sizeof(Sample));
            std::memset(channel.data() + kGuard + frames, kPattern, kGuard * sizeof(Sample));
            std::fill(channel.begin() + kGuard, channel.begin() + static_cast<std::ptrdiff_t>(kGuard + frames),
                      Sample(0));
            pointerList.push_back(channel.data() + kGuard);
        }
    }
    Sample** pointers() { return pointerList.data(); }
    std::size_t channels() const { return storage.size(); }
    std::size_t frames() const { return length; }
    Sample* channel(std::size_t c) { return storage[c].data() + kGuard; }
    const Sample* channel(std::size_t c) const { return storage[c].data() + kGuard; }

    // Empty when every guard sample is as it was; else where the plug-in wrote.
    std::string damage(const char* kind) const {
        for (std::size_t c = 0; c < storage.size(); ++c) {
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(storage[c].data());
            const std::size_t guardBytes = kGuard * sizeof(Sample);
            const unsigned char* after = bytes + (kGuard + length) * sizeof(Sample);
            for (std::size_t i = 0; i < guardBytes; ++i)
                if (bytes[i] != kPattern)
                    return "wrote as far as " + std::to_string(kGuard - i / sizeof(Sample)) +
                           " samples before the start of " + kind + " " + std::to_string(c);
            for (std::size_t i = guardBytes; i-- > 0;)
                if (after[i] != kPattern)
                    return "wrote as far as " + std::to_string(i / sizeof(Sample) + 1) + " samples past the " +
                           std::to_string(length) + " frames of " + kind + " " + std::to_string(c);
        }
        return "";
    }

private:
    static constexpr unsigned char kPattern = 0xA5;
    std::size_t length = 0;
    std::vector<std::vector<Sample>> storage;
    std::vector<Sample*> pointerList;
};

}  // namespace validate
