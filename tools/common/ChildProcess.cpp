#include "ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;
#endif

namespace tools {

namespace {

// How often a child whose output is closed is looked at for its end.
constexpr int kClosedLookMilliseconds = 2;
// Reads of the output beside a report channel before a line is handed out.
constexpr int kDrainReads = 16;

// Bounded, as the child may write without pause; the bound is more than a
// pipe holds, so all that was in it at the start comes out. One shape for
// each system's stream.
template <typename Stream, typename Sink>
void drainInto(Stream& output, const Sink& sink) {
    std::string bytes;
    for (int i = 0; i < kDrainReads && output.ready(); ++i) output.readInto(bytes);
    if (!bytes.empty()) sink(bytes.data(), bytes.size());
}

}  // namespace

#if defined(_WIN32)

namespace {

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

std::string runningProgram() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

std::string ChildEnd::describe() const {
    if (exited) return "exited with status " + std::to_string(status);
    const unsigned code = static_cast<unsigned>(status);
    const char* name = code == 0xC0000005u   ? " (access violation)"
                       : code == 0xC00000FDu ? " (stack overflow)"
                       : code == 0xC0000094u ? " (integer division by zero)"
                       : code == 0xC000001Du ? " (illegal instruction)"
                       : code == 0xC0000409u ? " (stack buffer overrun)"
                                             : "";
    return "ended by exception " + hex(code) + name;
}

namespace {

// One argument as the C runtime of the child will split it again.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

}  // namespace

// One pipe the child writes, read without blocking.
struct Stream {
    HANDLE handle = nullptr;

    bool open() const { return handle != nullptr; }
    void close() {
        if (handle != nullptr) CloseHandle(handle);
        handle = nullptr;
    }
    // Whether something, or the pipe's end, is there to read.
    bool ready() {
        DWORD available = 0;
        if (!open()) return false;
        return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0;
    }
    // What is there, without waiting; closed at the pipe's end.
    void readInto(std::string& into) {
        DWORD available = 0;
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
            close();
            return;
        }
        char buffer[65536];
        DWORD got = 0;
        if (available == 0) return;
        if (!ReadFile(handle, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) ||
            got == 0) {
            close();
            return;
        }
        into.append(buffer, got);
    }
};

struct ChildProcess::Native {
    HANDLE process = nullptr;
    HANDLE job = nullptr;    // the child and all it starts; closing it kills them
    HANDLE input = nullptr;  // the child's standard input, where kept open
    Stream lines;            // what readLine reads: standard output, or the report channel
    Stream output;           // standard output and error beside a report channel
    OutputSink sink;
    bool ended = false;
    DWORD code = 0;
    std::chrono::steady_clock::time_point endedAt{};

    bool closed() const { return !lines.open() && !output.open(); }
    void killGroup() {
        if (job != nullptr) TerminateJobObject(job, 0xC000013Au);
        if (!ended) TerminateProcess(process, 0xC000013Au);
    }
    // Notices the child's end without waiting; its group goes with it.
    bool checkEnded() {
        if (!ended && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process, &code);
            ended = true;
            endedAt = std::chrono::steady_clock::now();
            killGroup();
        }
        return ended;
    }
    void drainOutput() { drainInto(output, sink); }
    // Reads what is there, or waits a little for it; false when nothing came.
    bool readSome(std::string& into, int waitMilliseconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
        while (!closed()) {
            if (lines.ready()) {
                lines.readInto(into);
                drainOutput();  // what was printed before the lines is in the pipe by now
                return true;
            }
            if (output.ready()) {
                drainOutput();
                return true;
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            Sleep(2);
        }
        // The output is closed: its end comes soon, look often.
        Sleep(static_cast<DWORD>(std::min(waitMilliseconds, kClosedLookMilliseconds)));
        return false;
    }
};

namespace {

// A pipe whose read end stays with this program; the child inherits the other.
void childWritesTo(Stream& stream, HANDLE& childEnd) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&stream.handle, &childEnd, &inheritable, 0))
        throw std::runtime_error("cannot make a pipe: error " + std::to_string(GetLastError()));
    SetHandleInformation(stream.handle, HANDLE_FLAG_INHERIT, 0);
}

// The child's standard input: the bytes given, then its end unless `kept`
// receives our end.
HANDLE inputHolding(const std::string& bytes, HANDLE* kept) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childEnd = nullptr, ours = nullptr;
    if (!CreatePipe(&childEnd, &ours, &inheritable, 4096))
        throw std::runtime_error("cannot make a pipe: error " + std::to_string(GetLastError()));
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    WriteFile(ours, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (kept != nullptr)
        *kept = ours;
    else
        CloseHandle(ours);
    return childEnd;
}

}  // namespace

void ChildProcess::start(const std::string& program, std::vector<std::string> arguments, Capture capture,
                         const ReportChannel* channel) {
    HANDLE outputEnd = nullptr, reportEnd = nullptr, inputEnd = nullptr;
    if (channel != nullptr) {
        childWritesTo(native->output, outputEnd);
        childWritesTo(native->lines, reportEnd);
        inputEnd = inputHolding(channel->input, channel->keepInput ? &native->input : nullptr);
        native->sink = channel->output;
        arguments.push_back(channel->option);
        arguments.push_back(std::to_string(reinterpret_cast<std::uintptr_t>(reportEnd)));
    } else {
        childWritesTo(native->lines, outputEnd);
    }

    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) commandLine += " " + quoted(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputEnd != nullptr ? inputEnd : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outputEnd;
    startup.hStdError =
        capture == Capture::StdoutAndStderr || channel != nullptr ? outputEnd : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    // Suspended until it is in its job, so nothing it starts escapes.
    const BOOL ok = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &started);
    const DWORD error = GetLastError();
    for (HANDLE childEnd : {outputEnd, reportEnd, inputEnd})
        if (childEnd != nullptr) CloseHandle(childEnd);
    if (!ok) throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
    native->process = started.hProcess;
    native->job = CreateJobObjectA(nullptr, nullptr);
    if (native->job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(native->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        if (!AssignProcessToJobObject(native->job, started.hProcess)) {
            // Where jobs cannot nest, the child alone is killed.
            CloseHandle(native->job);
            native->job = nullptr;
        }
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
}

ChildProcess::~ChildProcess() {
    if (native->process != nullptr) {
        kill();
        wait();
    }
    if (native->job != nullptr) CloseHandle(native->job);
    if (native->input != nullptr) CloseHandle(native->input);
    native->lines.close();
    native->output.close();
}

bool ChildProcess::writeInput(const std::string& bytes) {
    DWORD written = 0;
    return native->input != nullptr &&
           WriteFile(native->input, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

ChildEnd ChildProcess::wait() {
    ChildEnd end;
    if (native->process == nullptr) return end;
    WaitForSingleObject(native->process, INFINITE);
    native->checkEnded();
    CloseHandle(native->process);
    native->process = nullptr;
    end.exited = (native->code & 0xF0000000u) != 0xC0000000u;
    end.status = static_cast<int>(native->code);
    return end;
}

void ChildProcess::kill() {
    if (native->process != nullptr) native->killGroup();
}

long ChildProcess::processId() const { return static_cast<long>(GetProcessId(native->process)); }

// A job object holds every process the child starts: none leaves it.
void adoptOrphans() {}

int endProcessesOutsideGroup() { return 0; }

std::string ChildProcess::channelTakenOver() const { return ""; }

bool descendsFromThisProcess(long) { return false; }

bool descendsFrom(long, long) { return false; }

#else

// Its link, not its path: the link still reaches the running program when
// its file is replaced or removed mid-run (an upgrade, a rebuild).
std::string runningProgram() { return "/proc/self/exe"; }

std::string ChildEnd::describe() const {
    if (exited) return "exited with status " + std::to_string(status);
    return "killed by signal " + std::to_string(status) + " (" + strsignal(status) + ")";
}

namespace {

// What /proc/PID/stat says of a process that a sweep needs.
struct ProcessInfo {
    pid_t pid = 0, parent = 0, group = 0;
    char state = '?';
    unsigned long long started = 0;  // in clock ticks after boot: with pid, which process it is
    bool running() const { return state != 'Z' && state != 'X' && state != 'x'; }
};

// Parses a stat line; allocates nothing, for the signal handler's use too.
// Its name, in parentheses, may hold any byte: the fields follow the last ')'.
bool parseStat(const char* text, std::size_t size, ProcessInfo& info) {
    std::size_t close = size;
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == ')') close = i;
    if (close + 2 >= size) return false;
    info.state = text[close + 2];
    // The fields after the state: parent, group, session, ...; the start is the 19th.
    std::size_t at = close + 3;
    unsigned long long fields[19] = {};
    for (int field = 0; field < 19; ++field) {
        while (at < size && text[at] == ' ') ++at;
        bool negative = at < size && text[at] == '-';
        if (negative) ++at;
        if (at >= size || text[at] < '0' || text[at] > '9') return false;
        unsigned long long value = 0;
        while (at < size && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        fields[field] = negative ? 0 : value;
    }
    info.parent = static_cast<pid_t>(fields[0]);
    info.group = static_cast<pid_t>(fields[1]);
    info.started = fields[18];
    return true;
}

// Async-signal-safe: open, read and close only.
bool readStat(pid_t pid, ProcessInfo& info) {
    char path[48] = "/proc/";
    char digits[24];
    int count = 0;
    for (unsigned long value = static_cast<unsigned long>(pid); count == 0 || value > 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    std::size_t at = 6;
    while (count > 0) path[at++] = digits[--count];
    const char tail[] = "/stat";
    for (std::size_t i = 0; i < sizeof tail; ++i) path[at++] = tail[i];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    ssize_t got;
    while ((got = read(fd, text, sizeof text)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (got <= 0) return false;
    info.pid = pid;
    return parseStat(text, static_cast<std::size_t>(got), info);
}

// The numbers of the last processes started or ended here, so a signal's
// sender that has ended and been reaped since is still known as one of
// ours. Plain atomics: read in a signal handler.
constexpr int kRemembered = 256;
std::atomic<long> remembered[kRemembered];
std::atomic<unsigned> rememberedNext{0};
void remember(pid_t pid) { remembered[rememberedNext.fetch_add(1) % kRemembered] = pid; }
bool isRemembered(long pid) {
    for (const std::atomic<long>& known : remembered)
        if (known.load() == pid) return true;
    return false;
}

// The children started here and not yet waited for, and the groups they
// lead: what a sweep leaves alone. Starting a child and sweeping take turns.
struct LiveChildren {
    std::mutex lock;
    std::set<pid_t> pids;
    bool adopting = false;
};
LiveChildren& liveChildren() {
    static LiveChildren* live = new LiveChildren;  // never destroyed: children may outlive statics
    return *live;
}

std::vector<pid_t> numbersIn(const std::string& text) {
    std::vector<pid_t> numbers;
    long value = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (value >= 0) {
            numbers.push_back(static_cast<pid_t>(value));
            value = -1;
        }
    }
    if (value >= 0) numbers.push_back(static_cast<pid_t>(value));
    return numbers;
}

std::string fileText(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

std::vector<pid_t> entriesOf(const std::string& folder) {
    std::vector<pid_t> numbers;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::vector<pid_t> number = numbersIn(entry->d_name);
            if (number.size() == 1 && std::to_string(number[0]) == entry->d_name) numbers.push_back(number[0]);
        }
        closedir(listing);
    }
    return numbers;
}

// Whether /proc lists each thread's children (CONFIG_PROC_CHILDREN): far
// cheaper than reading every process's stat.
bool childrenListed() {
    static const bool listed = access(("/proc/self/task/" + std::to_string(getpid()) + "/children").c_str(), R_OK) == 0;
    return listed;
}

// Every process below this one, each after its parent.
std::vector<ProcessInfo> processesBelow(pid_t top) {
    std::vector<ProcessInfo> below;
    if (childrenListed()) {
        std::vector<pid_t> parents{top};
        std::set<pid_t> seen{top};
        for (std::size_t next = 0; next < parents.size(); ++next) {
            const std::string tasks = "/proc/" + std::to_string(parents[next]) + "/task/";
            for (pid_t task : entriesOf(tasks))
                for (pid_t child : numbersIn(fileText(tasks + std::to_string(task) + "/children"))) {
                    ProcessInfo info;
                    if (!seen.insert(child).second || !readStat(child, info)) continue;
                    below.push_back(info);
                    parents.push_back(child);
                }
        }
        return below;
    }
    std::vector<ProcessInfo> all;
    for (pid_t pid : entriesOf("/proc")) {
        ProcessInfo info;
        if (readStat(pid, info)) all.push_back(info);
    }
    std::vector<pid_t> parents{top};
    for (std::size_t next = 0; next < parents.size(); ++next)
        for (const ProcessInfo& info : all)
            if (info.parent == parents[next] && info.pid != top) {
                below.push_back(info);
                parents.push_back(info.pid);
            }
    return below;
}

// SIGKILL to that very process, not to one that took its number since:
// through a descriptor of the process, once its start is seen to match.
void killExactly(const ProcessInfo& info) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, info.pid, 0));
    if (fd >= 0) {
        ProcessInfo now;
        if (readStat(info.pid, now) && now.started == info.started)
            syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
        ::close(fd);
        return;
    }
    if (errno != ENOSYS) return;  // gone already
#endif
    ProcessInfo now;
    if (readStat(info.pid, now) && now.started == info.started) ::kill(info.pid, SIGKILL);
}

// Ends the processes below this one that no live child may still need (see
// ChildProcess) and that are not of the group `keep` (0: none), and reaps
// those that become this process's children. Returns how many of those
// ended were running outside the process group `counted`.
int sweep(pid_t keep, pid_t counted) {
    const pid_t self = getpid();
    std::set<std::pair<pid_t, unsigned long long> > ended, outside;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        bool more = false;
        {
            LiveChildren& live = liveChildren();
            const std::lock_guard<std::mutex> guard(live.lock);
            std::set<pid_t> belowLive;  // a live child and every process below it
            for (const ProcessInfo& process : processesBelow(self)) {
                if (live.pids.count(process.pid) > 0 || belowLive.count(process.parent) > 0) {
                    belowLive.insert(process.pid);
                    continue;
                }
                if (live.pids.count(process.group) > 0 || (keep != 0 && process.group == keep)) continue;
                if (process.running()) {
                    remember(process.pid);
                    killExactly(process);
                    more = true;
                    if (ended.insert({process.pid, process.started}).second && process.group != counted)
                        outside.insert({process.pid, process.started});
                } else if (process.parent == self) {
                    more = waitpid(process.pid, nullptr, WNOHANG) == 0 || more;
                }
            }
        }
        if (!more || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    return static_cast<int>(outside.size());
}

// Makes this process the one that orphans below it are given to.
void adopt(LiveChildren& live) {
    if (live.adopting) return;
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    live.adopting = true;
}

}  // namespace

void adoptOrphans() {
    LiveChildren& live = liveChildren();
    const std::lock_guard<std::mutex> guard(live.lock);
    adopt(live);
}

int endProcessesOutsideGroup() { return sweep(getpgrp(), getpgrp()); }

bool descendsFrom(long pid, long ancestor) {
    const pid_t self = getpid();
    ProcessInfo info;
    for (int depth = 0; depth < 4096 && pid > 1 && pid != self; ++depth) {
        if (pid == ancestor) return true;
        if (!readStat(static_cast<pid_t>(pid), info)) return false;
        pid = info.parent;
    }
    return ancestor == self && pid == self;
}

bool descendsFromThisProcess(long pid) {
    ProcessInfo info;
    if (pid > 0 && !readStat(static_cast<pid_t>(pid), info)) return isRemembered(pid);
    return pid != getpid() && descendsFrom(pid, getpid());
}

// One pipe the child writes, read without blocking.
struct Stream {
    int fd = -1;

    bool open() const { return fd >= 0; }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Whether something, or the pipe's end, is there to read.
    bool ready() const {
        pollfd watched{fd, POLLIN, 0};
        return open() && poll(&watched, 1, 0) > 0;
    }
    // One read of what is there; closed at the pipe's end.
    void readInto(std::string& into) {
        char buffer[65536];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        if (got <= 0)
            close();
        else
            into.append(buffer, static_cast<std::size_t>(got));
    }
};

struct ChildProcess::Native {
    pid_t pid = -1;                    // also the number of its process group
    int input = -1;                    // the child's standard input, where kept open
    int channelNumber = -1;            // the report channel's descriptor in the child, if it has one
    std::string channelLink;           // what the child's /proc/PID/fd shows for it
    mutable bool channelSeen = false;  // there once: /proc lets this program look
    Stream lines;                      // what readLine reads: standard output, or the report channel
    Stream output;                     // standard output and error beside a report channel
    OutputSink sink;
    bool ended = false;
    int rawStatus = 0;
    std::chrono::steady_clock::time_point endedAt{};

    bool closed() const { return !lines.open() && !output.open(); }
    void killGroup() {
        ::kill(-pid, SIGKILL);
        if (!ended) ::kill(pid, SIGKILL);
    }
    // Notices the child's end without waiting; its group goes with it.
    bool checkEnded() {
        if (!ended && waitpid(pid, &rawStatus, WNOHANG) == pid) {
            ended = true;
            endedAt = std::chrono::steady_clock::now();
            killGroup();
        }
        return ended;
    }
    void drainOutput() { drainInto(output, sink); }
    // Reads what is there, or waits a little for it; false when nothing came.
    bool readSome(std::string& into, int waitMilliseconds) {
        pollfd watched[2];
        nfds_t count = 0;
        for (const Stream* stream : {&lines, &output})
            if (stream->open()) watched[count++] = {stream->fd, POLLIN, 0};
        // With every stream closed the child's end comes soon: look often.
        const int wait = count > 0 ? waitMilliseconds : std::min(waitMilliseconds, kClosedLookMilliseconds);
        if (poll(count > 0 ? watched : nullptr, count, wait) <= 0) return false;
        if (lines.ready()) lines.readInto(into);
        // After the lines: what the child printed before writing them is
        // in the output pipe by now, and comes out of it first.
        drainOutput();
        return true;
    }
};

namespace {

// Where the process's descriptor leads, as /proc shows it; empty, with
// errno's value in `error`, if it cannot be seen.
std::string fdLink(pid_t pid, int number, int* error = nullptr) {
    char link[256];
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(number);
    const ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (error != nullptr) *error = length > 0 ? 0 : errno;
    return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : std::string();
}

// A pipe whose read end stays with this program; the child gets the other.
// Both close on exec, so no other child started meanwhile inherits them.
int childWritesTo(Stream& stream) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + strerror(errno));
    stream.fd = ends[0];
    return ends[1];
}

// The child's standard input: the bytes given, then its end unless `kept`
// receives our end. Written before the child starts, so nothing here can
// wait for it or meet a closed pipe.
int inputHolding(const std::string& bytes, int* kept) {
    if (bytes.size() > 4096) throw std::invalid_argument("more input than a pipe holds before it is read");
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + strerror(errno));
    const ssize_t written = write(ends[1], bytes.data(), bytes.size());
    if (kept != nullptr && written == static_cast<ssize_t>(bytes.size()))
        *kept = ends[1];
    else
        ::close(ends[1]);
    if (written != static_cast<ssize_t>(bytes.size())) {
        ::close(ends[0]);
        throw std::runtime_error("cannot give the child its input");
    }
    return ends[0];
}

}  // namespace

void ChildProcess::start(const std::string& program, std::vector<std::string> arguments, Capture capture,
                         const ReportChannel* channel) {
    std::vector<int> childEnds;
    const auto closeChildEnds = [&childEnds]() {
        for (int fd : childEnds) ::close(fd);
    };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    try {
        const int outputEnd = childWritesTo(channel != nullptr ? native->output : native->lines);
        childEnds.push_back(outputEnd);
        posix_spawn_file_actions_adddup2(&actions, outputEnd, STDOUT_FILENO);
        if (capture == Capture::StdoutAndStderr || channel != nullptr)
            posix_spawn_file_actions_adddup2(&actions, outputEnd, STDERR_FILENO);
        if (channel != nullptr) {
            const int inputEnd = inputHolding(channel->input, channel->keepInput ? &native->input : nullptr);
            childEnds.push_back(inputEnd);
            posix_spawn_file_actions_adddup2(&actions, inputEnd, STDIN_FILENO);
            const int reportEnd = childWritesTo(native->lines);
            childEnds.push_back(reportEnd);
            // A copy onto another number loses close-on-exec; onto its own it would not.
            const int number = reportEnd == 3 ? 4 : 3;
            posix_spawn_file_actions_adddup2(&actions, reportEnd, number);
            native->sink = channel->output;
            arguments.push_back(channel->option);
            arguments.push_back(std::to_string(number));
        }
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        closeChildEnds();
        throw;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int error;
    {
        // Registered before any sweep can look: a sweep never ends a live child.
        LiveChildren& live = liveChildren();
        const std::lock_guard<std::mutex> guard(live.lock);
        adopt(live);
        error = posix_spawn(&native->pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        if (error == 0) {
            live.pids.insert(native->pid);
            remember(native->pid);
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeChildEnds();
    if (error != 0) {
        native->pid = -1;
        throw std::runtime_error("cannot start " + program + ": " + strerror(error));
    }
    if (channel != nullptr) {
        native->channelNumber = std::stoi(arguments.back());
        struct stat about {};
        if (fstat(native->lines.fd, &about) == 0) native->channelLink = "pipe:[" + std::to_string(about.st_ino) + "]";
    }
}

ChildProcess::~ChildProcess() {
    if (native->pid > 0) {
        kill();
        wait();
    }
    if (native->input >= 0) ::close(native->input);
    native->lines.close();
    native->output.close();
}

bool ChildProcess::writeInput(const std::string& bytes) {
    if (native->input < 0) return false;
    // A child that no longer reads must not end this program with SIGPIPE:
    // held back while writing, and taken if it came.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(native->input, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    if (done < bytes.size() && !pendingBefore) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return done == bytes.size();
}

ChildEnd ChildProcess::wait() {
    ChildEnd end;
    if (native->pid <= 0) return end;
    const pid_t pid = native->pid;
    if (!native->ended) {
        // Its group goes with it, while its number still names it.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        ::kill(-pid, SIGKILL);
        while (waitpid(pid, &native->rawStatus, 0) < 0 && errno == EINTR) {
        }
        native->ended = true;
    }
    {
        LiveChildren& live = liveChildren();
        const std::lock_guard<std::mutex> guard(live.lock);
        live.pids.erase(pid);
    }
    end.endedOutsideGroup = sweep(0, pid);
    native->pid = -1;
    const int status = native->rawStatus;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

void ChildProcess::kill() {
    if (native->pid > 0 && !native->ended) native->killGroup();
}

std::string ChildProcess::channelTakenOver() const {
    if (native->pid <= 0 || native->ended || native->channelLink.empty()) return "";
    const std::string number = std::to_string(native->channelNumber);
    int error = 0;
    const std::string now = fdLink(native->pid, native->channelNumber, &error);
    if (now == native->channelLink) {
        native->channelSeen = true;
        return "";
    }
    // Where /proc hides other processes' descriptors, nothing can be told.
    if (!native->channelSeen && (error == EACCES || error == EPERM)) return "";
    ProcessInfo info;
    // A process that has ended has no descriptors left to look at.
    if (!readStat(native->pid, info) || !info.running()) return "";
    if (!now.empty()) return "its descriptor " + number + " is now " + now;
    if (error == ENOENT) return "its descriptor " + number + " was closed";
    return "its descriptor " + number + " can no longer be looked at (" + strerror(error) + ")";
}

long ChildProcess::processId() const { return static_cast<long>(native->pid); }

#endif

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, Capture capture)
    : native(new Native) {
    try {
        start(program, arguments, capture, nullptr);
    } catch (...) {
        native->lines.close();
        throw;
    }
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, ReportChannel channel)
    : native(new Native) {
    try {
        start(program, arguments, Capture::StdoutAndStderr, &channel);
    } catch (...) {
        native->lines.close();
        native->output.close();
        throw;
    }
}

namespace {

// Output that arrives after the child's end, from something it left behind,
// is read for this long at most.
constexpr auto kAfterEnd = std::chrono::milliseconds(200);
// How often a wait looks whether the child has ended.
constexpr int kSliceMilliseconds = 50;

}  // namespace

bool ChildProcess::readMore(int waitMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        int slice = kSliceMilliseconds;
        if (waitMilliseconds >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            slice = std::max(0, std::min<int>(slice, static_cast<int>(left.count())));
        }
        const bool read = native->readSome(pending, slice);
        // The child's end, not the pipe's, ends its output: a process it
        // started may hold the pipe open, or it may close the pipe and go on.
        if (native->checkEnded() &&
            (native->closed() || std::chrono::steady_clock::now() - native->endedAt >= kAfterEnd)) {
            endOfOutput = true;
            return true;
        }
        if (read) return true;
        if (waitMilliseconds >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    }
}

ChildProcess::Read ChildProcess::readLine(std::string& line, int timeoutMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        if (takeLine(line)) return Read::Line;
        if (endOfOutput) {
            if (pendingStart == pending.size()) return Read::End;
            line.assign(pending, pendingStart, std::string::npos);
            pending.clear();
            pendingStart = searched = 0;
            return Read::Line;
        }
        int wait = -1;
        if (timeoutMilliseconds >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        if (!readMore(wait)) return Read::Timeout;
    }
}

// Each byte is searched once, however the output comes in.
bool ChildProcess::takeLine(std::string& line) {
    const std::size_t limit = std::min(pending.size(), pendingStart + kMaxLine + 1);
    const std::size_t from = pendingStart + searched;
    const void* found = from < limit ? std::memchr(pending.data() + from, '\n', limit - from) : nullptr;
    std::size_t length, next;
    if (found != nullptr) {
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - pending.data());
        length = end - pendingStart;
        next = end + 1;
        if (length > 0 && pending[end - 1] == '\r') --length;
    } else if (limit - pendingStart > kMaxLine) {
        length = kMaxLine;
        next = pendingStart + kMaxLine;
    } else {
        searched = limit - pendingStart;
        return false;
    }
    line.assign(pending, pendingStart, length);
    pendingStart = next;
    searched = 0;
    if (pendingStart >= pending.size() / 2) {
        pending.erase(0, pendingStart);
        pendingStart = 0;
    }
    return true;
}

}  // namespace tools
