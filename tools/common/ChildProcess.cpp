#include "ChildProcess.h"

#include <chrono>
#include <cstdio>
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
    HANDLE output = nullptr;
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
    const BOOL ok = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                   &startup, &started);
    const DWORD error = GetLastError();
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(native->output);
        throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
    }
    CloseHandle(started.hThread);
    native->process = started.hProcess;
}

ChildProcess::~ChildProcess() {
    if (native->process != nullptr) {
        kill();
        wait();
    }
    CloseHandle(native->output);
}

bool ChildProcess::readMore(int waitMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    DWORD available = 0;
    for (;;) {
        if (!PeekNamedPipe(native->output, nullptr, 0, nullptr, &available, nullptr)) {
            endOfOutput = true;
            return true;
        }
        if (available > 0) break;
        if (waitMilliseconds >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(2);
    }
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(native->output, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) ||
        got == 0)
        endOfOutput = true;
    pending.append(buffer, got);
    return true;
}

ChildEnd ChildProcess::wait() {
    ChildEnd end;
    if (native->process == nullptr) return end;
    WaitForSingleObject(native->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(native->process, &code);
    CloseHandle(native->process);
    native->process = nullptr;
    end.exited = (code & 0xF0000000u) != 0xC0000000u;
    end.status = static_cast<int>(code);
    return end;
}

void ChildProcess::kill() {
    if (native->process != nullptr) TerminateProcess(native->process, 0xC000013Au);
}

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
    pid_t pid = -1;
    int output = -1;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, Capture capture)
    : native(new Native) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    if (capture == Capture::StdoutAndStderr) posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int error = posix_spawn(&native->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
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

bool ChildProcess::readMore(int waitMilliseconds) {
    pollfd watched{native->output, POLLIN, 0};
    int ready;
    while ((ready = poll(&watched, 1, waitMilliseconds)) < 0 && errno == EINTR) {
    }
    if (ready == 0) return false;
    char buffer[4096];
    ssize_t got;
    while ((got = read(native->output, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (got <= 0)
        endOfOutput = true;
    else
        pending.append(buffer, static_cast<std::size_t>(got));
    return true;
}

ChildEnd ChildProcess::wait() {
    ChildEnd end;
    if (native->pid <= 0) return end;
    int status = 0;
    while (waitpid(native->pid, &status, 0) < 0 && errno == EINTR) {
    }
    native->pid = -1;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

void ChildProcess::kill() {
    if (native->pid > 0) ::kill(native->pid, SIGKILL);
}

#endif

ChildProcess::Read ChildProcess::readLine(std::string& line, int timeoutMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        if (takeLine(line)) return Read::Line;
        if (endOfOutput) {
            if (pending.empty()) return Read::End;
            line.swap(pending);
            pending.clear();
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

bool ChildProcess::takeLine(std::string& line) {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    std::size_t length = end;
    if (length > 0 && pending[length - 1] == '\r') --length;
    line.assign(pending, 0, length);
    pending.erase(0, end + 1);
    return true;
}

}  // namespace tools
