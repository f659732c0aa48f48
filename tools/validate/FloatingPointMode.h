// The processor's floating-point mode (MXCSR; on 32-bit x86 also the x87
// control word), which belongs to the host: a plug-in may change it inside a
// call but must give it back. Every call the validator makes into the plug-in
// is guarded; a change is noted, restored at once, and fails the check.
#pragma once

#include <optional>
#include <string>

namespace floatmode {

// The control bits of the mode on this thread; 0 where this processor has none the validator knows.
struct Mode {
    unsigned sse = 0;
    unsigned x87 = 0;
    bool operator==(const Mode& other) const { return sse == other.sse && x87 == other.x87; }
    bool operator!=(const Mode& other) const { return !(*this == other); }
};
Mode current();
void set(const Mode& mode);
// "MXCSR 0x1F80 became 0x9FC0 (flush-to-zero, denormals-are-zero)".
std::string describeChange(const Mode& before, const Mode& after);

// Around one call into the plug-in: notes the first call since take() that
// left the mode changed, and gives the mode back.
class Guard {
public:
    explicit Guard(const char* call, long detail = -1) : call(call), detail(detail), before(current()) {}
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    const char* call;
    long detail;
    Mode before;
};

// What the first call that changed the mode was and how, since the last take; then forgotten.
std::optional<std::string> take();

}  // namespace floatmode
