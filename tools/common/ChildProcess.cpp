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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    HANDLE job = nullptr;  // the child and all it starts; closing it kills them
    Stream lines;  // what readLine reads: standard output, or the report channel
    Stream output;  // standard output and error beside a report channel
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

// The child's standard input: the bytes given, then its end.
HANDLE inputHolding(const std::string& bytes) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childEnd = nullptr, ours = nullptr;
    if (!CreatePipe(&childEnd, &ours, &inheritable, 4096))
        throw std::runtime_error("cannot make a pipe: error " + std::to_string(GetLastError()));
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    WriteFile(ours, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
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
        inputEnd = inputHolding(channel->input);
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
    native->lines.close();
    native->output.close();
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

#else

std::string runningProgram() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    return path.substr(0, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string ChildEnd::describe() const {
    if (exited) return "exited with status " + std::to_string(status);
    return "killed by signal " + std::to_string(status) + " (" + strsignal(status) + ")";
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
    pid_t pid = -1;  // also the number of its process group
    Stream lines;  // what readLine reads: standard output, or the report channel
    Stream output;  // standard output and error beside a report channel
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

// A pipe whose read end stays with this program; the child gets the other.
// Both close on exec, so no other child started meanwhile inherits them.
int childWritesTo(Stream& stream) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + strerror(errno));
    stream.fd = ends[0];
    return ends[1];
}

// The child's standard input: the bytes given, then its end. Written before
// the child starts, so nothing here can wait for it or meet a closed pipe.
int inputHolding(const std::string& bytes) {
    if (bytes.size() > 4096) throw std::invalid_argument("more input than a pipe holds before it is read");
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + strerror(errno));
    const ssize_t written = write(ends[1], bytes.data(), bytes.size());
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
            const int inputEnd = inputHolding(channel->input);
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
    const int error = posix_spawn(&native->pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeChildEnds();
    if (error != 0) {
        native->pid = -1;
        throw std::runtime_error("cannot start " + program + ": " + strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    if (native->pid > 0) {
        kill();
        wait();
    }
    native->lines.close();
    native->output.close();
}

ChildEnd ChildProcess::wait() {
    ChildEnd end;
    if (native->pid <= 0) return end;
    if (!native->ended) {
        while (waitpid(native->pid, &native->rawStatus, 0) < 0 && errno == EINTR) {
        }
        native->ended = true;
    }
    native->pid = -1;
    const int status = native->rawStatus;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

void ChildProcess::kill() {
    if (native->pid > 0 && !native->ended) native->killGroup();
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

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           ReportChannel channel)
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
