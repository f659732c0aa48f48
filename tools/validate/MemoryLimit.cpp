#include "MemoryLimit.h"

#include <new>

#include "AllocationWatch.h"

namespace memory {

namespace {

void (*onFailure)() = nullptr;

// Where operator new finds no memory: noticed, then the usual exception.
void newFailed() {
    if (onFailure != nullptr) onFailure();
    throw std::bad_alloc();
}

}  // namespace

void watchFailures(void (*noticed)()) {
    onFailure = noticed;
    std::set_new_handler(newFailed);
    allocations::onFailure(noticed);
}

}  // namespace memory
