// The worker a plug-in hands slow jobs to from run(). The jobs a cycle
// scheduled are done on the host's own thread before the cycle ends, and
// their responses delivered on the render's thread then: a render hears the
// same answers every time, and the job's work stays off the render's thread.
#pragma once

#include <lilv/lilv.h>
#include <lv2/worker/worker.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace hosting {

class Lv2Worker {
public:
    Lv2Worker();
    ~Lv2Worker();
    Lv2Worker(const Lv2Worker&) = delete;
    Lv2Worker& operator=(const Lv2Worker&) = delete;

    const LV2_Feature* feature() const { return &scheduling; }
    // The instance whose jobs it does, when it has a worker interface.
    void attach(LilvInstance* instance);
    // After a run: its jobs done, their responses delivered, end_run called.
    void finishCycle();

private:
    // Size-prefixed messages in room taken once, so the render's thread never allocates.
    class Messages {
    public:
        explicit Messages(std::size_t room) { bytes.reserve(room); }
        bool add(std::uint32_t size, const void* data);
        template <typename Visit>
        void each(Visit visit) const;
        bool empty() const { return bytes.empty(); }
        void clear() { bytes.clear(); }
        void swap(Messages& other) { bytes.swap(other.bytes); }

    private:
        std::vector<unsigned char> bytes;
    };

    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle self, std::uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle self, std::uint32_t size, const void* data);
    void serve();

    LV2_Worker_Schedule scheduleData{this, schedule};
    LV2_Feature scheduling;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* interface = nullptr;

    std::mutex lock;  // the queues, against a plug-in's own threads
    Messages scheduled, working, responses;
    std::condition_variable wake;
    bool jobsWaiting = false, quitting = false;
    std::thread thread;
};

}  // namespace hosting
