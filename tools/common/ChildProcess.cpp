#include "ChildProcess.h"

#include <algorithm>
#include <chrono>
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

struct ChildProcess::Native {
    HANDLE process = nullptr;
    HANDLE job = nullptr;  // the child and all it starts; closing it kills them
    HANDLE output = nullptr;
    bool outputClosed = false;
    bool ended = false;
    DWORD code = 0;
    std::chrono::steady_clock::time_point endedAt{};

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
    // Reads what is there, or waits a little for it; false when nothing came.
    bool readSome(std::string& into, int waitMilliseconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
        DWORD available = 0;
        while (!outputClosed) {
            if (!PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr)) {
                outputClosed = true;
                return true;
            }
            if (available > 0) {
                char buffer[65536];
                DWORD got = 0;
                if (!ReadFile(output, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) ||
                    got == 0)
                    outputClosed = true;
                into.append(buffer, got);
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

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, Capture capture)
    : native(new Native) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&native->output, &writeEnd, &inheritable, 0))
        throw std::runtime_error("cannot make a pipe: error " + std::to_string(GetLastError()));
    SetHandleInformation(native->output, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments) commandLine += " " + quoted(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = capture == Capture::StdoutAndStderr ? writeEnd : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    // Suspended until it is in its job, so nothing it starts escapes.
    const BOOL ok = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &started);
    const DWORD error = GetLastError();
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(native->output);
        throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
    }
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
    CloseHandle(native->output);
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

struct ChildProcess::Native {
    pid_t pid = -1;  // also the number of its process group
    int output = -1;
    bool outputClosed = false;
    bool ended = false;
    int rawStatus = 0;
    std::chrono::steady_clock::time_point endedAt{};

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
    // Reads what is there, or waits a little for it; false when nothing came.
    bool readSome(std::string& into, int waitMilliseconds) {
        if (outputClosed) {
            // The output is closed: its end comes soon, look often.
            poll(nullptr, 0, std::min(waitMilliseconds, kClosedLookMilliseconds));
            return false;
        }
        pollfd watched{output, POLLIN, 0};
        if (poll(&watched, 1, waitMilliseconds) <= 0) return false;
        char buffer[65536];
        ssize_t got;
        while ((got = read(output, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        if (got <= 0)
            outputClosed = true;
        else
            into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, Capture capture)
    : native(new Native) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    if (capture == Capture::StdoutAndStderr) posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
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
    close(ends[1]);
    native->output = ends[0];
    if (error != 0) {
        close(native->output);
        native->pid = -1;
        throw std::runtime_error("cannot start " + program + ": " + strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    if (native->pid > 0) {
        kill();
        wait();
    }
    close(native->output);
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
            (native->outputClosed || std::chrono::steady_clock::now() - native->endedAt >= kAfterEnd)) {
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
