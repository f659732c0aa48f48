// What the tool leaves behind: no half-written file when it is stopped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "MidiBytes.h"
#include "ToolHarness.h"
#include "support/RecordingHost.h"

using namespace toolharness;

namespace {

TEST(RenderToolOutput, AStopSignalRemovesThePartialFilesAndEndsTheToolWithTheSignal) {
    // A note of about forty minutes renders long enough to be stopped halfway.
    const std::string midi = scratch("long-note.mid");
    using namespace midibytes;
    writeFile(midi, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(2400000) + Bytes{0x80, 0x3C, 0x00}));
    for (int signal : {SIGINT, SIGTERM}) {
        const std::string wav = scratch("stopped-" + std::to_string(signal) + ".wav");
        const pid_t tool = startTool({testhost::pluginFile("QuorvelMono"), midi, "-o", wav});
        ASSERT_GT(tool, 0);
        const std::string partial = wav + ".part-" + std::to_string(tool);
        int status = 0;
        bool running = true;
        for (int wait = 0; wait < 6000 && running && !exists(partial); ++wait) {
            usleep(10000);
            running = waitpid(tool, &status, WNOHANG) == 0;
        }
        ASSERT_TRUE(running) << "the tool ended before it was stopped: " << readText(scratch("stderr.txt"));
        ASSERT_TRUE(exists(partial));
        kill(tool, signal);
        ASSERT_EQ(waitpid(tool, &status, 0), tool);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_TRUE(scratchFilesWith(".part-" + std::to_string(tool)).empty()) << strsignal(signal);
        EXPECT_FALSE(exists(wav));
        EXPECT_NE(readText(scratch("stderr.txt")).find("interrupted"), std::string::npos);
    }
}

}  // namespace
