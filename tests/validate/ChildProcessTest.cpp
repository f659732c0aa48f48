// The tools' child processes: lines as they come, the end however it comes.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "ChildProcess.h"

namespace {

using tools::ChildProcess;

TEST(ChildProcess, HandsOutLinesWithoutTheirEndsAndALastLineWithoutOne) {
    ChildProcess child("/bin/sh", {"-c", "printf 'one\\r\\ntwo\\n\\nlast'; exit 3"});
    std::string line;
    std::vector<std::string> lines;
    while (child.readLine(line) == ChildProcess::Read::Line) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
    const tools::ChildEnd end = child.wait();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(end.describe(), "exited with status 3");
}

TEST(ChildProcess, ReportsATimeoutThenTheSignalThatEndedIt) {
    ChildProcess child("/bin/sh", {"-c", "echo started; exec sleep 30"});
    std::string line;
    ASSERT_EQ(child.readLine(line, 5000), ChildProcess::Read::Line);
    EXPECT_EQ(line, "started");
    EXPECT_EQ(child.readLine(line, 50), ChildProcess::Read::Timeout);
    child.kill();
    EXPECT_EQ(child.readLine(line), ChildProcess::Read::End);
    const tools::ChildEnd end = child.wait();
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.status, SIGKILL);
    EXPECT_EQ(end.describe(), "killed by signal 9 (Killed)");
}

TEST(ChildProcess, CapturesTheErrorStreamWhenAskedAndRefusesAMissingProgram) {
    ChildProcess child("/bin/sh", {"-c", "echo to-error >&2"}, ChildProcess::Capture::StdoutAndStderr);
    std::string line;
    ASSERT_EQ(child.readLine(line), ChildProcess::Read::Line);
    EXPECT_EQ(line, "to-error");
    EXPECT_TRUE(child.wait().succeeded());
    EXPECT_THROW(ChildProcess("/nonexistent/program", {}), std::runtime_error);
}

}  // namespace
