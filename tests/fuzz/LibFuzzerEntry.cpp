// libFuzzer's entry for one target, named by QUORVEL_FUZZ_TARGET at build time.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::QUORVEL_FUZZ_TARGET(data, size);
}
