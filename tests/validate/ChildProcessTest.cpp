// The tools' child processes: lines as they come, the end however it comes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ValidatorRun.h"

namespace {

using tools::ChildProcess;
using validatortest::stopsSoon;

// Both \n and \r\n end a line, and neither is kept. The empty line is handed out, and the
// unterminated "last" arrives before End.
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
    // The first line shows the shell is up. The 50 ms read then times out while sleep runs, and a
    // timeout leaves the child alive until it is killed.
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
    // StdoutAndStderr sends the error stream down the same pipe, so a line written only to stderr
    // is read.
    ChildProcess child("/bin/sh", {"-c", "echo to-error >&2"}, ChildProcess::Capture::StdoutAndStderr);
    std::string line;
    ASSERT_EQ(child.readLine(line), ChildProcess::Read::Line);
    EXPECT_EQ(line, "to-error");
    EXPECT_TRUE(child.wait().succeeded());
    // A program that cannot be started makes the constructor throw.
    EXPECT_THROW(ChildProcess("/nonexistent/program", {}), std::runtime_error);
}

TEST(ChildProcess, EndsWithTheChildAndKillsWhatItLeftHoldingTheOutput) {
    // The background sleep inherits stdout and would hold it for 30 s. End still arrives within
    // the 10 s limit once the shell exits, and the sleep is then stopped.
    ChildProcess child("/bin/sh", {"-c", "sleep 30 & echo $!"});
    std::string pid, line;
    ASSERT_EQ(child.readLine(pid, 5000), ChildProcess::Read::Line);
    EXPECT_EQ(child.readLine(line, 10000), ChildProcess::Read::End);
    EXPECT_TRUE(child.wait().succeeded());
    EXPECT_TRUE(stopsSoon(pid)) << "the forked sleep " << pid << " survived";
}

TEST(ChildProcess, AChildThatClosesItsOutputAndHangsTimesOutInsteadOfEnding) {
    // Closing its output is not taken as the end. While the process lives, readLine times out, and
    // End comes only after the kill.
    ChildProcess child("/bin/sh", {"-c", "exec >&-; exec sleep 30"});
    std::string line;
    EXPECT_EQ(child.readLine(line, 300), ChildProcess::Read::Timeout);
    child.kill();
    EXPECT_EQ(child.readLine(line, 10000), ChildProcess::Read::End);
    EXPECT_EQ(child.wait().status, SIGKILL);
}

TEST(ChildProcess, HandsOutAnEndlessLineInPieces) {
    ChildProcess child("/bin/sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' a; printf '\\nlast\\n'"});
    std::string line;
    std::vector<std::size_t> lengths;
    while (child.readLine(line, 10000) == ChildProcess::Read::Line) lengths.push_back(line.size());
    const std::size_t piece = ChildProcess::kMaxLine;
    // 200000 bytes with no newline come out as full kMaxLine pieces plus a remainder. Three pieces
    // and a shorter rest fit only if kMaxLine is at least 50000 and below 66667. The final 4 is
    // "last".
    EXPECT_EQ(lengths, (std::vector<std::size_t>{piece, piece, piece, 200000 - 3 * piece, 4}));
    EXPECT_EQ(line, "last");
}

// The channel's number comes after the option, as $2 of these scripts.
ChildProcess withChannel(const std::string& script, std::string& printed, const std::string& input = "") {
    // Runs the script with sh as $0 and feeds input to the child's standard input. Each chunk of
    // ordinary output is appended to printed, which is captured by reference and must outlive the
    // returned child.
    return ChildProcess(
        "/bin/sh", {"-c", script, "sh"},
        ChildProcess::ReportChannel{"--channel", input,
                                    [&printed](const char* bytes, std::size_t size) { printed.append(bytes, size); }});
}

TEST(ChildProcess, ReadsLinesFromTheChannelAndHandsOverWhatWasPrintedBeforeEach) {
    std::string printed;
    // stdout and stderr go to printed, and channel lines go to readLine. The first 23 printed
    // bytes are "report s3cret\n" (14) plus "to-error\n" (9). cat copies the rest of the input,
    // here nothing, and ends once the input is closed.
    ChildProcess child = withChannel(
        "read secret; echo \"report $secret\"; echo to-error >&2; echo \"report $secret\" >&$2;"
        "head -c 200000 /dev/zero | tr '\\0' a; echo second >&$2; cat; echo \"input ended\" >&$2",
        printed, "s3cret\n");
    std::string line;
    ASSERT_EQ(child.readLine(line, 10000), ChildProcess::Read::Line);
    EXPECT_EQ(line, "report s3cret");
    // All that was printed before the line; what came after may already be there too, when the
    // child ran on before the line was read.
    EXPECT_EQ(printed.substr(0, 23), "report s3cret\nto-error\n");
    ASSERT_EQ(child.readLine(line, 10000), ChildProcess::Read::Line);
    EXPECT_EQ(line, "second");
    // All 200000 bytes are printed before "second", so all of them must have been handed over by
    // the time that line is read.
    EXPECT_EQ(printed.size(), 23u + 200000u) << "the output before the line was not all handed over";
    ASSERT_EQ(child.readLine(line, 10000), ChildProcess::Read::Line);
    EXPECT_EQ(line, "input ended");
    EXPECT_EQ(child.readLine(line, 10000), ChildProcess::Read::End);
    EXPECT_TRUE(child.wait().succeeded());
}

TEST(ChildProcess, AChannelKeptOpenByWhatTheChildLeftEndsWithTheChild) {
    std::string printed;
    // The sleep keeps a copy of the channel, and the shell closes its stdout. End still comes when
    // the shell exits, and the sleep is then stopped.
    ChildProcess child = withChannel("sleep 30 & echo $! >&$2; exec >&-", printed);
    std::string pid, line;
    ASSERT_EQ(child.readLine(pid, 5000), ChildProcess::Read::Line);
    EXPECT_EQ(child.readLine(line, 10000), ChildProcess::Read::End);
    EXPECT_TRUE(child.wait().succeeded());
    EXPECT_TRUE(stopsSoon(pid)) << "the forked sleep " << pid << " survived";
}

// Starts a sleep in a session of its own and prints its number once it is there.
const std::string kSleepOutside =
    "setsid sleep 30 & p=$!; until [ \"$(cut -d' ' -f6 /proc/$p/stat)\" = $p ]; do :; done; echo $p; ";

// A process that left the child's group (setsid here) outlives the group's
// kill; once the child has ended it is ended too, and counted.
TEST(ChildProcess, WhatTheChildLeftInASessionOfItsOwnIsEndedWithItAndCounted) {
    // kSleepOutside waits until field 6 of /proc/PID/stat, the session id, equals the pid, so the
    // echoed sleep is already in its own session. Both sleeps stop, but only the one outside the
    // group is counted.
    ChildProcess child("/bin/sh", {"-c", kSleepOutside + "sleep 30 & echo $!"});
    std::string outside, inside, line;
    ASSERT_EQ(child.readLine(outside, 5000), ChildProcess::Read::Line);
    ASSERT_EQ(child.readLine(inside, 5000), ChildProcess::Read::Line);
    EXPECT_EQ(child.readLine(line, 10000), ChildProcess::Read::End);
    const tools::ChildEnd end = child.wait();
    EXPECT_TRUE(end.succeeded()) << end.describe();
    EXPECT_EQ(end.endedOutsideGroup, 1) << "only the one outside the group counts";
    EXPECT_TRUE(stopsSoon(outside)) << "the sleep in a session of its own, " << outside << ", survived";
    EXPECT_TRUE(stopsSoon(inside)) << "the sleep in the child's group, " << inside << ", survived";
}

// Several children at once, as a render batch runs them: one child's end
// ends nothing another child still running started, in its group or not.
TEST(ChildProcess, AChildsEndLeavesWhatAnotherLiveChildStarted) {
    // A child's end stops only its own leftovers. Ending's setsid sleep stops while both of
    // running's sleeps keep going, until running's kill stops them and counts its one outside the
    // group.
    ChildProcess ending("/bin/sh", {"-c", kSleepOutside});
    ChildProcess running("/bin/sh", {"-c", kSleepOutside + "sleep 30 & echo $!; echo ready; exec sleep 30"});
    std::string leftByEnding, outside, inside, line;
    ASSERT_EQ(ending.readLine(leftByEnding, 5000), ChildProcess::Read::Line);
    ASSERT_EQ(running.readLine(outside, 5000), ChildProcess::Read::Line);
    ASSERT_EQ(running.readLine(inside, 5000), ChildProcess::Read::Line);
    ASSERT_EQ(running.readLine(line, 5000), ChildProcess::Read::Line);
    EXPECT_EQ(ending.readLine(line, 10000), ChildProcess::Read::End);
    EXPECT_EQ(ending.wait().endedOutsideGroup, 1);
    EXPECT_TRUE(stopsSoon(leftByEnding));
    EXPECT_TRUE(validatortest::running(outside)) << "ended with another child";
    EXPECT_TRUE(validatortest::running(inside)) << "ended with another child";
    running.kill();
    EXPECT_EQ(running.readLine(line, 10000), ChildProcess::Read::End);
    EXPECT_EQ(running.wait().endedOutsideGroup, 1);
    EXPECT_TRUE(stopsSoon(outside));
    EXPECT_TRUE(stopsSoon(inside));
}

TEST(ChildProcess, TellsItsOwnDescendantsFromOtherProcesses) {
    ChildProcess child("/bin/sh", {"-c", "sleep 30 & echo $!; exec sleep 30"});
    std::string grandchild;
    ASSERT_EQ(child.readLine(grandchild, 5000), ChildProcess::Read::Line);
    // Returns true for the child and the sleep it forked, and false for this test process, its
    // parent and pid 1.
    EXPECT_TRUE(tools::descendsFromThisProcess(child.processId()));
    EXPECT_TRUE(tools::descendsFromThisProcess(std::stol(grandchild)));
    EXPECT_FALSE(tools::descendsFromThisProcess(getpid()));
    EXPECT_FALSE(tools::descendsFromThisProcess(getppid()));
    EXPECT_FALSE(tools::descendsFromThisProcess(1));
    child.kill();
    child.wait();
}

// What became of the channel in the child: $2 is its number; the script
// keeps a copy on 9 and writes its second line there.
TEST(ChildProcess, SaysWhenTheChildsChannelIsNoLongerThePipeItWasGiven) {
    struct Case {
        const char* change;
        const char* says;
    };
    // Each change acts on $2 after the script has kept a copy on 9, so "second" still reaches the
    // pipe through 9. channelTakenOver reports only what became of $2.
    const Case cases[] = {
        {"true", ""},
        {"eval \"exec $2>/dev/null\"", "is now /dev/null"},
        {"eval \"exec $2>&-\"", "was closed"},
    };
    for (const Case& c : cases) {
        std::string printed;
        ChildProcess child = withChannel(
            std::string("echo first >&$2; eval \"exec 9>&$2\"; ") + c.change + "; echo second >&9; exec sleep 30",
            printed);
        std::string line;
        ASSERT_EQ(child.readLine(line, 5000), ChildProcess::Read::Line);
        ASSERT_EQ(child.readLine(line, 5000), ChildProcess::Read::Line);
        EXPECT_EQ(line, "second");
        const std::string taken = child.channelTakenOver();
        if (std::string(c.says).empty()) {
            EXPECT_EQ(taken, "") << c.change;
        } else {
            // A report starts with "its descriptor", 14 characters, then says what the descriptor
            // has become.
            EXPECT_EQ(taken.compare(0, 14, "its descriptor"), 0) << taken;
            EXPECT_NE(taken.find(c.says), std::string::npos) << taken;
        }
        child.kill();
        EXPECT_EQ(child.readLine(line, 10000), ChildProcess::Read::End);
        child.wait();
        // Once the child has been waited for there are no descriptors to inspect, so the report is
        // empty.
        EXPECT_EQ(child.channelTakenOver(), "") << "an ended child has no descriptors to look at";
    }
}

}  // namespace
