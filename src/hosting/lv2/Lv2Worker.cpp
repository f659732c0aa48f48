/*
 * Runs an LV2 plug-in's worker jobs on a thread of its own, in step with the render. schedule
 * queues jobs into reserved room during run(). finishCycle hands that queue to serve, waits until
 * every job is done, then delivers the responses that respond collected and calls end_run. The
 * three byte queues are swapped rather than copied, under one mutex and condition variable that
 * serve and finishCycle share.
 */
#include "hosting/lv2/Lv2Worker.h"

#include <cstring>

#include "hosting/HostCode.h"

namespace hosting {

namespace {

// Room for a cycle's jobs, and as much for their responses.
constexpr std::size_t kRoom = 1u << 20;

}  // namespace

bool Lv2Worker::Messages::add(std::uint32_t size, const void* data) {
    if (data == nullptr && size > 0) return false;
    // The capacity reserved at construction is never passed, so no insert reallocates. Example: a
    // 100-byte job takes 104 bytes, and a job that would pass the reserved room returns false,
    // which the callers report as LV2_WORKER_ERR_NO_SPACE.
    if (bytes.size() + sizeof size + size > bytes.capacity()) return false;
    const auto* sizeBytes = reinterpret_cast<const unsigned char*>(&size);
    bytes.insert(bytes.end(), sizeBytes, sizeBytes + sizeof size);
    const auto* body = static_cast<const unsigned char*>(data);
    if (size > 0) bytes.insert(bytes.end(), body, body + size);
    return true;
}

template <typename Visit>
void Lv2Worker::Messages::each(Visit visit) const {
    for (std::size_t at = 0; at + sizeof(std::uint32_t) <= bytes.size();) {
        std::uint32_t size;
        // A size prefix may sit at any byte offset, so it is copied out rather than read through a
        // cast.
        std::memcpy(&size, bytes.data() + at, sizeof size);
        at += sizeof size;
        visit(size, bytes.data() + at);
        at += size;
    }
}

Lv2Worker::Lv2Worker()
    : scheduling{LV2_WORKER__schedule, &scheduleData}, scheduled(kRoom), working(kRoom), responses(kRoom) {}

Lv2Worker::~Lv2Worker() {
    if (!thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> held(lock);
        // Set under the lock, so serve cannot miss it between its check and its wait. serve then
        // returns without doing any jobs still waiting.
        quitting = true;
    }
    wake.notify_all();
    thread.join();
}

void Lv2Worker::attach(LilvInstance* made) {
    instance = made;
    interface = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(made, LV2_WORKER__interface));
    // An interface without work counts as none, so finishCycle does nothing and no thread starts.
    // The thread is started only once.
    if (interface != nullptr && interface->work == nullptr) interface = nullptr;
    if (interface != nullptr && !thread.joinable()) thread = std::thread([this] { serve(); });
}

LV2_Worker_Status Lv2Worker::schedule(LV2_Worker_Schedule_Handle self, std::uint32_t size, const void* data) {
    auto& worker = *static_cast<Lv2Worker*>(self);
    const HostCode host;
    const std::lock_guard<std::mutex> held(worker.lock);
    return worker.scheduled.add(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

LV2_Worker_Status Lv2Worker::respond(LV2_Worker_Respond_Handle self, std::uint32_t size, const void* data) {
    auto& worker = *static_cast<Lv2Worker*>(self);
    const std::lock_guard<std::mutex> held(worker.lock);
    return worker.responses.add(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// The jobs handed over, one batch at a time; what they schedule waits for the next cycle.
void Lv2Worker::serve() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        wake.wait(held, [this] { return jobsWaiting || quitting; });
        if (quitting) return;
        // Jobs run without the lock, because respond takes it from inside work.
        held.unlock();
        working.each([this](std::uint32_t size, const void* data) {
            interface->work(lilv_instance_get_handle(instance), respond, this, size, data);
        });
        held.lock();
        working.clear();
        jobsWaiting = false;
        wake.notify_all();
    }
}

void Lv2Worker::finishCycle() {
    if (interface == nullptr) return;
    {
        const HostCode host;
        std::unique_lock<std::mutex> held(lock);
        if (!scheduled.empty()) {
            // The swap gives scheduled the emptied working room with its reserved capacity, so
            // schedule can keep adding without allocating.
            working.swap(scheduled);
            jobsWaiting = true;
            wake.notify_all();
            // Blocks the render's thread until serve has done every job in this batch.
            wake.wait(held, [this] { return !jobsWaiting; });
        }
        // Delivered from the emptied working room without the lock: a response may schedule again.
        working.swap(responses);
    }
    if (interface->work_response != nullptr)
        working.each([this](std::uint32_t size, const void* data) {
            interface->work_response(lilv_instance_get_handle(instance), size, data);
        });
    working.clear();
    if (interface->end_run != nullptr) interface->end_run(lilv_instance_get_handle(instance));
}

}  // namespace hosting
