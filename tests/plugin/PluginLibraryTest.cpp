// Loading a plug-in named without a folder: the file in the current folder,
// never a library the loader would find on its own search path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/RecordingHost.h"

namespace {

namespace fs = std::filesystem;

// Runs in the folder given while it lives, then returns to where it was.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous;
};

TEST(PluginLibrary, ANameWithoutAFolderIsTheFileInTheCurrentFolder) {
    const fs::path plugin = testhost::pluginFile("QuorvelMono");
    const InFolder here(plugin.parent_path());
    const vst2::PluginLibrary library(plugin.filename().string());
    ASSERT_TRUE(library.isLoaded()) << library.error();
    EXPECT_NE(library.vstEntry(), nullptr);
}

TEST(PluginLibrary, ANameWithoutAFolderIsNeverLookedUpOnTheSearchPath) {
    // Each is found by the loader's search (already loaded, or in the program's
    // folder) but is not in the folder the test runs in.
#if defined(_WIN32)
    const std::string findable = fs::path(testhost::pluginFile("QuorvelPoly")).filename().string();
#else
    const std::string findable = "libc.so.6";
#endif
    const InFolder elsewhere(fs::path(testhost::pluginFile("QuorvelPoly")).parent_path().parent_path());
    ASSERT_FALSE(fs::exists(findable));
    const vst2::PluginLibrary library(findable);
    EXPECT_FALSE(library.isLoaded()) << findable << " was loaded from the search path";
}

}  // namespace
