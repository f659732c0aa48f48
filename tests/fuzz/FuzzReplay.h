// The committed inputs of the fuzz targets, replayed by the test programs
// through the same target code libFuzzer drives: every seed, and every
// input that once found a fault.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

struct CommittedInput {
    std::string name;  // the folder and file, as a test name
    std::string path;
    Target target;
};

// The files in corpus/FOLDER and regressions/FOLDER, sorted.
std::vector<CommittedInput> committedInputs(const std::string& folder, Target target);

struct InputName {
    std::string operator()(const ::testing::TestParamInfo<CommittedInput>& info) const { return info.param.name; }
};

class FuzzReplay : public ::testing::TestWithParam<CommittedInput> {};

}  // namespace fuzz
