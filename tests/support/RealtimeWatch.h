// The audio thread's rule held from outside: work run under the validator's
// watches of the C library must neither allocate nor make a call that may
// block. Include it after GoogleTest, in a program linking the watches.
#pragma once

#include <cstdio>
#include <string>

#include "AllocationWatch.h"
#include "BlockingWatch.h"

namespace testhost {

template <typename Work>
void expectNeitherAllocatesNorBlocks(Work&& work) {
    std::string why;
    ASSERT_TRUE(allocations::prepare(nullptr, why)) << why;
    // Under a sanitizer, which stands in for the same functions, only allocations are seen.
    std::string whyNotBlocking;
    const bool seesBlocking = blocking::prepare(nullptr, whyNotBlocking);
    blocking::take();
    allocations::watch(true);
    blocking::watch(true);
    work();
    blocking::watch(false);
    allocations::watch(false);
    EXPECT_EQ(allocations::counted(), 0);
    if (seesBlocking)
        EXPECT_EQ(blocking::take(), "");
    else
        std::printf("blocking calls not watched: %s\n", whyNotBlocking.c_str());
}

}  // namespace testhost
