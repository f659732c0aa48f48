#include "FloatingPointMode.h"

#include <cstdio>
#include <mutex>

namespace floatmode {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The status bits (0 to 5) record what arithmetic happened and come and go
// with any computation; the rest is the mode.
constexpr unsigned kSseControl = 0xFFC0;
#endif
#if defined(__i386__)
constexpr unsigned kX87Control = 0x1F3F;
#endif

std::mutex noteLock;
std::optional<std::string> firstChange;

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

Mode current() {
    Mode mode;
#if defined(__x86_64__) || defined(__i386__)
    unsigned csr = 0;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    mode.sse = csr & kSseControl;
#if defined(__i386__)
    unsigned short word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    mode.x87 = word & kX87Control;
#endif
#endif
    return mode;
}

void set(const Mode& mode) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned csr = 0;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    csr = (csr & ~kSseControl) | mode.sse;
    __asm__ __volatile__("ldmxcsr %0" : : "m"(csr));
#if defined(__i386__)
    unsigned short word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    word = static_cast<unsigned short>((word & ~kX87Control) | mode.x87);
    __asm__ __volatile__("fldcw %0" : : "m"(word));
#endif
#else
    (void)mode;
#endif
}

std::string describeChange(const Mode& before, const Mode& after) {
    std::string text;
    if (before.sse != after.sse) {
        text = "MXCSR " + hex(before.sse) + " became " + hex(after.sse);
        std::string named;
        const unsigned changed = before.sse ^ after.sse;
        const auto name = [&](unsigned bits, const char* what) {
            if (changed & bits) named += (named.empty() ? "" : ", ") + std::string(what);
        };
        name(0x8000, (after.sse & 0x8000) ? "flush-to-zero set" : "flush-to-zero cleared");
        name(0x0040, (after.sse & 0x0040) ? "denormals-are-zero set" : "denormals-are-zero cleared");
        name(0x6000, "rounding changed");
        name(0x1F80, "exception masks changed");
        text += " (" + named + ")";
    }
    if (before.x87 != after.x87)
        text += (text.empty() ? "" : " and ") + std::string("the x87 control word ") + hex(before.x87) + " became " +
                hex(after.x87);
    return text;
}

Guard::~Guard() {
    const Mode after = current();
    if (after == before) return;
    set(before);
    std::string text = std::string(call) + (detail >= 0 ? " " + std::to_string(detail) : "") +
                       " left the floating-point mode changed: " + describeChange(before, after);
    const std::lock_guard<std::mutex> hold(noteLock);
    if (!firstChange) firstChange = std::move(text);
}

std::optional<std::string> take() {
    const std::lock_guard<std::mutex> hold(noteLock);
    std::optional<std::string> change = std::move(firstChange);
    firstChange.reset();
    return change;
}

}  // namespace floatmode
