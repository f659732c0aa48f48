// Another program run beside this one, its output read line by line: how the
// tools keep a plug-in that crashes or hangs from taking them down with it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tools {

// The path of the program now running, to start more of itself.
std::string runningProgram();

// Makes this process a child subreaper (Linux): what its descendants
// orphan becomes its child, not init's. ChildProcess does so by itself.
void adoptOrphans();

// Ends (SIGKILL) and reaps every process below this one that is outside
// this process's group (it, or one above it, left with setsid or setpgid),
// unless a live ChildProcess owns it; returns how many were running
// (Linux; 0 elsewhere). For a process whose own children are suspect: the
// validator's worker, after each check, with adoptOrphans() called first.
int endProcessesOutsideGroup();

// Whether the process of that number descends from this one: it is below
// it now, or it has ended and was among the last 256 that ChildProcess
// started or a sweep ended (Linux; false elsewhere). Safe to call in a
// signal handler: it allocates nothing.
bool descendsFromThisProcess(long pid);
// Whether the process of that number is `ancestor` or below it now (Linux;
// false elsewhere). Also safe in a signal handler.
bool descendsFrom(long pid, long ancestor);

// How a child ended.
struct ChildEnd {
    bool exited = false;  // on its own, with a status; else by a signal or an exception
    int status = 0;       // exit status, signal number or exception code
    // Processes it started that were still running outside its process
    // group once it had ended, and were ended then (Linux; see ChildProcess).
    int endedOutsideGroup = 0;
    bool succeeded() const { return exited && status == 0; }
    // "exited with status 3", "killed by signal 11 (Segmentation fault)",
    // "ended by exception 0xC0000005 (access violation)".
    std::string describe() const;
};

// The child runs in a group of its own (a process group, or a job object on
// Windows) with everything it starts, so kill() reaches processes it forked
// too, and one that keeps the output open cannot hold the reader once the
// child itself has ended.
//
// On Linux a process can leave its group (setsid, setpgid), so this program
// also makes itself a child subreaper when it starts its first child: every
// orphaned process below it is then its child, not init's. When a child has
// ended, wait() ends (SIGKILL) and reaps every process below this one that
// is neither a live ChildProcess, nor in the process group of one, nor
// below one: what the ended child left, whatever group or session it moved
// to, and never another child's live worker. So a program that uses
// ChildProcess starts no other process it wants kept while children run.
// A process started on the child's behalf by a service outside this tree
// (through a socket to systemd, say) is beyond it.
class ChildProcess {
public:
    enum class Capture { Stdout, StdoutAndStderr };
    enum class Read { Line, End, Timeout };

    // Bytes the child wrote, as they come.
    using OutputSink = std::function<void(const char* bytes, std::size_t size)>;

    // A pipe of the caller's own that the child inherits besides its standard
    // streams, so nothing the child prints can pass for what it reports there.
    struct ReportChannel {
        // Put before the pipe's number in the child's arguments, after the
        // others: a descriptor, or a handle's value on Windows.
        std::string option;
        // A few bytes (up to 4096) on the child's standard input, which then
        // ends: a way to tell it what its command line would show to others.
        std::string input;
        // Receives the child's standard output and error.
        OutputSink output;
        // The standard input stays open after the bytes, for writeInput().
        bool keepInput = false;
    };

    // Longer lines are handed out in pieces of this size.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // Throws std::runtime_error, one line, when the program cannot be started.
    // What is not captured goes where this program's own output goes.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 Capture capture = Capture::Stdout);
    // Lines are read from the report channel, and the child's own output is
    // handed to the channel's sink, as it comes, while they are.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, ReportChannel channel);
    // A child still running is killed, with its group.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line without its end; a last line without an end is still one.
    // End comes once the child has ended and its output is read. A negative
    // timeout waits as long as it takes. With a report channel, output the
    // child wrote before a line is in the sink before the line is handed out.
    Read readLine(std::string& line, int timeoutMilliseconds = -1);
    // Waits for the end; call once readLine gave End, or after kill.
    ChildEnd wait();
    // Kills the child and every process of its group.
    void kill();
    // More bytes on the child's standard input, kept open by the report
    // channel; false when the child no longer reads it.
    bool writeInput(const std::string& bytes);
    // With a report channel: empty while the child's descriptor of it is
    // still the pipe it was given, or when that cannot be seen (the child
    // has ended; not Linux); else what became of it ("descriptor 3 is now
    // pipe:[1234]", "... was closed").
    std::string channelTakenOver() const;
    // The operating system's number for the child.
    long processId() const;

private:
    struct Native;
    std::unique_ptr<Native> native;
    void start(const std::string& program, std::vector<std::string> arguments, Capture capture,
               const ReportChannel* channel);
    std::string pending;  // read but not yet handed out, from pendingStart
    std::size_t pendingStart = 0;
    std::size_t searched = 0;  // bytes from pendingStart known to hold no line end
    bool endOfOutput = false;
    bool takeLine(std::string& line);
    // Waits up to the time given (negative: for ever) for more output or the
    // end; false when neither came.
    bool readMore(int waitMilliseconds);
};

}  // namespace tools
