/*
 * Collects the committed inputs of one fuzz target and replays each file through that target as
 * its own parameterised test. The replay sources hand the list from committedInputs to
 * INSTANTIATE_TEST_SUITE_P, and each test reads its file whole and passes the bytes to the target.
 */
#include "fuzz/FuzzReplay.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {

std::vector<CommittedInput> committedInputs(const std::string& folder, Target target) {
    namespace fs = std::filesystem;
    std::vector<CommittedInput> inputs;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path directory = fs::path(QUORVEL_FUZZ_DIR) / kind / folder;
        // With the error code, a missing directory gives an empty range instead of throwing.
        std::error_code missing;  // a target may have no regressions
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, missing)) {
            if (!entry.is_regular_file()) continue;
            std::string name = std::string(kind) + "_" + entry.path().filename().string();
            // Test names take only letters, digits and underscores, so every other character
            // becomes '_': seed-1.bin in corpus becomes corpus_seed_1_bin.
            std::replace_if(
                name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
            inputs.push_back({name, entry.path().string(), target});
        }
    }
    // Sorting by name gives a fixed test order whatever order the directory iterator yields.
    std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return inputs;
}

TEST_P(FuzzReplay, HoldsEveryCheck) {
    std::ifstream file(GetParam().path, std::ios::binary);
    ASSERT_TRUE(file) << GetParam().path;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The target aborts, or a sanitizer stops the program, on a fault.
    EXPECT_EQ(GetParam().target(bytes.data(), bytes.size()), 0);
}

}  // namespace fuzz
