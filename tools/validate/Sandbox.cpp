/*
 * Installs a seccomp filter on the worker process and reports what it refused. enter records the
 * report channel and installs a SIGSYS handler. It then assembles a classic BPF program through
 * Filter, sets no_new_privs and loads the filter. A refused call traps into onRefused, which makes
 * it return -EPERM and stores its number and first two arguments in a fixed array. takeRefusals
 * later drains that array into deduplicated phrases through describe. Builds that are not Linux on
 * x86_64 get stubs that offer no sandbox.
 */
#include "Sandbox.h"

#include <stdexcept>

#if defined(__linux__) && defined(__x86_64__)
// The filter, handler and real entry points below are compiled only when this is defined.
#define QUORVEL_SANDBOX 1
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#endif

namespace validate::sandbox {

#if defined(QUORVEL_SANDBOX)

namespace {

// Numbers newer than some C libraries' headers, as x86_64 has them.
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif
#ifndef SYS_io_uring_setup
#define SYS_io_uring_setup 425
#define SYS_io_uring_enter 426
#define SYS_io_uring_register 427
#endif
#ifndef SYS_clone3
#define SYS_clone3 435
#endif
#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef SYS_pidfd_getfd
#define SYS_pidfd_getfd 438
#endif
#ifndef __X32_SYSCALL_BIT
#define __X32_SYSCALL_BIT 0x40000000
#endif

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
// SECCOMP_RET_TRAP has the kernel skip the call and raise SIGSYS in the calling thread; onRefused
// then supplies the result the caller sees.
constexpr std::uint32_t kRefuse = SECCOMP_RET_TRAP;  // EPERM, through the handler below, which notes it

// Classic BPF loads 32-bit words, so each test compares only this low word of the 64-bit argument
// slot; argument 1 sits 8 bytes after argument 0.
constexpr std::uint32_t argumentLow(int index) {
    // The low half of a 64-bit argument, on a little-endian machine.
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(index));
}

// A classic BPF program built of blocks that each test one call and return
// on every path, so every jump stays inside its own few instructions.
class Filter {
public:
    // The prologue refuses any architecture other than x86_64, then any call number carrying the
    // x32 bit. It leaves the call number in the accumulator. Every block either loads an argument
    // and then returns on every path, or skips ahead with the accumulator untouched, so each later
    // block starts with the call number loaded.
    Filter() {
        load(offsetof(seccomp_data, arch));
        // A match skips the one refusal after it; any other architecture falls into it.
        jump(BPF_JEQ, AUDIT_ARCH_X86_64, 1, 0);
        give(kRefuse);
        load(offsetof(seccomp_data, nr));
        // Numbers at or above the x32 bit fall into the refusal; smaller ones skip it.
        jump(BPF_JGE, __X32_SYSCALL_BIT, 0, 1);
        give(kRefuse);
    }

    // Refused whatever its arguments.
    void refuse(long call) { refuseAs(call, kRefuse); }
    // A matching number falls to the return; any other skips that one instruction and reaches the
    // next block.
    void refuseAs(long call, std::uint32_t action) {
        jump(BPF_JEQ, number(call), 0, 1);
        give(action);
    }
    // Refused when the argument is one of the values.
    void refuseWhen(long call, int argument, const std::vector<std::uint32_t>& values) {
        // Jump offsets in classic BPF are 8 bits, so a value list must stay short enough for count
        // + 3 to fit.
        const auto count = static_cast<std::uint8_t>(values.size());
        // After this jump come one load, count tests, an allow and a refuse, so a mismatch skips
        // count + 3; with the four ioctl values it skips 7.
        jump(BPF_JEQ, number(call), 0, static_cast<std::uint8_t>(count + 3));
        load(argumentLow(argument));
        // Test i skips count - i instructions on a match: the remaining tests plus the allow,
        // landing on the refuse. With four values, test 0 skips 4 and test 3 skips 1.
        for (std::uint8_t i = 0; i < count; ++i) jump(BPF_JEQ, values[i], static_cast<std::uint8_t>(count - i), 0);
        give(kAllow);
        give(kRefuse);
    }
    // Allowed only when the argument is the value.
    void allowOnly(long call, int argument, std::uint32_t value) {
        // A mismatch skips the load, the test, the refuse and the allow.
        jump(BPF_JEQ, number(call), 0, 4);
        load(argumentLow(argument));
        jump(BPF_JEQ, value, 1, 0);
        give(kRefuse);
        give(kAllow);
    }
    // clone makes a thread only with CLONE_THREAD.
    void threadsOnly(long call) {
        jump(BPF_JEQ, number(call), 0, 4);
        load(argumentLow(0));
        // BPF_JSET is true when any bit of CLONE_THREAD is set in the flags, which skips to the
        // allow.
        jump(BPF_JSET, CLONE_THREAD, 1, 0);
        give(kRefuse);
        give(kAllow);
    }
    // close_range(first, last, flags): refused when the range holds the channel.
    void keepsOpen(long call, std::uint32_t channel) {
        // A mismatch skips the six instructions of this block.
        jump(BPF_JEQ, number(call), 0, 6);
        load(argumentLow(0));
        // A range starting after the channel cannot hold it, so this skips the load, test and
        // refuse to reach the allow; comparisons are unsigned.
        jump(BPF_JGT, channel, 3, 0);
        load(argumentLow(1));
        // A range whose last descriptor is at or above the channel holds it and falls to the
        // refuse; otherwise it skips to the allow.
        jump(BPF_JGE, channel, 0, 1);
        give(kRefuse);
        give(kAllow);
    }
    // fcntl: no F_SETOWN_EX, and F_SETOWN only to this process.
    void ownerOnlySelf(long call, std::uint32_t self) {
        // A mismatch skips the seven instructions of this block.
        jump(BPF_JEQ, number(call), 0, 7);
        load(argumentLow(1));
        // F_SETOWN_EX skips three, landing on the refuse.
        jump(BPF_JEQ, F_SETOWN_EX, 3, 0);
        // Commands other than F_SETOWN skip three, landing on the allow.
        jump(BPF_JEQ, F_SETOWN, 0, 3);
        load(argumentLow(2));
        // The owner argument is compared unsigned, so a negative value naming a process group
        // never equals self and is refused.
        jump(BPF_JEQ, self, 1, 0);
        give(kRefuse);
        give(kAllow);
    }

    // The final allow is the answer for every call no block matched; finish belongs after the last
    // block.
    std::vector<sock_filter> finish() {
        give(kAllow);
        return code;
    }

private:
    std::vector<sock_filter> code;

    static std::uint32_t number(long call) { return static_cast<std::uint32_t>(call); }
    void load(std::size_t offset) {
        code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset)));
    }
    // yes and no count instructions skipped after this one when the test holds or fails.
    void jump(std::uint16_t test, std::uint32_t value, std::uint8_t yes, std::uint8_t no) {
        code.push_back(BPF_JUMP(static_cast<std::uint16_t>(BPF_JMP | test | BPF_K), value, yes, no));
    }
    void give(std::uint32_t action) { code.push_back(BPF_STMT(BPF_RET | BPF_K, action)); }
};

// What the handler notes of each refused call; the first few of a check.
struct Refused {
    long call;
    long long first, second;  // its first two arguments
    bool foreign;             // of another architecture
};
// Only the first 16 refusals get a slot; refusedCount keeps counting past that, so takeRefusals
// can add "and more".
constexpr int kKept = 16;
Refused refused[kKept];
// The handler can run on several threads at once; fetch_add gives each refusal its own slot index.
std::atomic<int> refusedCount{0};
// Set by enter and read by describe to name the channel in its phrases.
int channelNumber = -1;

// Runs in the thread whose call was refused, where the kernel left the call unexecuted. Writing
// -EPERM into RAX makes the call appear to return that error.
extern "C" void onRefused(int, siginfo_t* info, void* context) {
    auto* machine = static_cast<ucontext_t*>(context);
    const int at = refusedCount.fetch_add(1);
    if (at < kKept) {
        refused[at].call = info->si_syscall;
        // In the x86_64 system call convention, RDI and RSI carry the first two arguments.
        refused[at].first = machine->uc_mcontext.gregs[REG_RDI];
        refused[at].second = machine->uc_mcontext.gregs[REG_RSI];
        // An i386 call through int 0x80 shows as another architecture, and an x32 call as this
        // architecture with the x32 bit set.
        refused[at].foreign = info->si_arch != AUDIT_ARCH_X86_64 || (info->si_syscall & __X32_SYSCALL_BIT) != 0;
    }
    machine->uc_mcontext.gregs[REG_RAX] = -EPERM;  // what the call returns
}

// Calls are told apart by number alone, except ioctl, which is told apart by its second argument,
// the request.
std::string describe(const Refused& call) {
    const std::string channel = std::to_string(channelNumber);
    // Checked first, as a number from another architecture's table would otherwise be misread as
    // an x86_64 call.
    if (call.foreign) return "make a system call of another architecture (number " + std::to_string(call.call) + ")";
    switch (call.call) {
    case SYS_fork:
        return "start a process (fork)";
    case SYS_vfork:
        return "start a process (vfork)";
    case SYS_clone:
        return "start a process (clone)";
    case SYS_execve:
        return "run a program (execve)";
    case SYS_execveat:
        return "run a program (execveat)";
    case SYS_setsid:
        return "leave its session (setsid)";
    case SYS_setpgid:
        return "leave its process group (setpgid)";
    case SYS_dup2:
        return "put a descriptor over the report channel (dup2 onto " + channel + ")";
    case SYS_dup3:
        return "put a descriptor over the report channel (dup3 onto " + channel + ")";
    case SYS_close:
        return "close the report channel (close " + channel + ")";
    case SYS_close_range:
        return "close the report channel (close_range over " + channel + ")";
    case SYS_unshare:
        return "take a descriptor table of its own (unshare)";
    case SYS_setns:
        return "enter another namespace (setns)";
    case SYS_kill:
        // kill's first argument is the target process number.
        return "signal another process (kill " + std::to_string(static_cast<int>(call.first)) + ")";
    case SYS_tkill:
        return "signal a thread by number (tkill)";
    case SYS_tgkill:
        return "signal another process (tgkill)";
    case SYS_rt_sigqueueinfo:
        return "signal another process (rt_sigqueueinfo)";
    case SYS_rt_tgsigqueueinfo:
        return "signal another process (rt_tgsigqueueinfo)";
    case SYS_pidfd_send_signal:
        return "signal another process (pidfd_send_signal)";
    case SYS_fcntl:
        return "have another process signalled (fcntl F_SETOWN)";
    case SYS_ioctl:
        if (static_cast<unsigned>(call.second) == TIOCSTI) return "type into the terminal (ioctl TIOCSTI)";
        if (static_cast<unsigned>(call.second) == TIOCSPGRP) return "take over the terminal (ioctl TIOCSPGRP)";
        // The other refused requests, FIOSETOWN and SIOCSPGRP, are shown by number.
        return "have another process signalled (ioctl " + std::to_string(static_cast<unsigned>(call.second)) + ")";
    case SYS_ptrace:
        return "reach into another process (ptrace)";
    case SYS_process_vm_readv:
        return "reach into another process (process_vm_readv)";
    case SYS_process_vm_writev:
        return "reach into another process (process_vm_writev)";
    case SYS_pidfd_getfd:
        return "take another process's descriptor (pidfd_getfd)";
    case SYS_io_uring_setup:
    case SYS_io_uring_enter:
    case SYS_io_uring_register:
        return "use io_uring";
    default:
        return "make system call " + std::to_string(call.call);
    }
}

}  // namespace

bool available(std::string&) { return true; }

// The SIGSYS handler is installed before the filter, so a refused call gets -EPERM rather than the
// signal's default action, which ends the process.
void enter(int channel) {
    channelNumber = channel;
    struct sigaction action {};
    action.sa_sigaction = onRefused;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0) throw std::runtime_error("cannot handle SIGSYS");

    // The process number is captured once here; kill and its relatives pass only when their first
    // argument's low word equals it.
    const auto self = static_cast<std::uint32_t>(getpid());
    const auto number = static_cast<std::uint32_t>(channel);
    Filter filter;
    for (long call : {SYS_fork, SYS_vfork, SYS_execve, SYS_execveat, SYS_setsid, SYS_setpgid, SYS_unshare, SYS_setns,
                      SYS_tkill, SYS_pidfd_send_signal, SYS_pidfd_getfd, SYS_ptrace, SYS_process_vm_readv,
                      SYS_process_vm_writev, SYS_io_uring_setup, SYS_io_uring_enter, SYS_io_uring_register})
        filter.refuse(call);
    // pthread_create then falls back to clone, whose flags can be read.
    filter.refuseAs(SYS_clone3, SECCOMP_RET_ERRNO | ENOSYS);
    filter.threadsOnly(SYS_clone);
    // The target descriptor is argument 1, so duplicating onto any number but the channel's stays
    // allowed.
    filter.refuseWhen(SYS_dup2, 1, {number});
    filter.refuseWhen(SYS_dup3, 1, {number});
    filter.refuseWhen(SYS_close, 0, {number});
    filter.keepsOpen(SYS_close_range, number);
    for (long call : {SYS_kill, SYS_tgkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo})
        filter.allowOnly(call, 0, self);
    filter.ownerOnlySelf(SYS_fcntl, self);
    // Argument 1 of ioctl is the request code.
    filter.refuseWhen(SYS_ioctl, 1, {TIOCSTI, TIOCSPGRP, FIOSETOWN, SIOCSPGRP});
    std::vector<sock_filter> code = filter.finish();
    // The program points into code's storage, which stays alive to the end of this function and so
    // through both installation attempts.
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};

    // Without no_new_privs an unprivileged process may not install a filter. If seccomp with TSYNC
    // fails, prctl(PR_SET_SECCOMP) installs it on the calling thread alone, and only when both
    // fail does enter throw.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        throw std::runtime_error(std::string("cannot set no_new_privs: ") + std::strerror(errno));
    // On every thread the process has; it has only this one so far.
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0 &&
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
        throw std::runtime_error(std::string("the system refuses a seccomp filter: ") + std::strerror(errno));
}

// prctl's result is not checked here.
void guardSupervisor() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

// exchange reads and resets the counter in one step, so the next call reports only refusals made
// after this one.
std::string takeRefusals() {
    const int count = refusedCount.exchange(0);
    std::vector<std::string> said;
    // count may exceed the slots; only kept entries are described.
    for (int i = 0; i < count && i < kKept; ++i) {
        const std::string words = describe(refused[i]);
        bool known = false;
        // Repeated phrases are listed once, in the order first seen.
        for (const std::string& before : said) known = known || before == words;
        if (!known) said.push_back(words);
    }
    std::string text;
    for (const std::string& words : said) text += (text.empty() ? "" : ", ") + words;
    // With 20 refusals, at most 16 are described and ", and more" follows.
    if (count > kKept) text += ", and more";
    return text;
}

#else

// Stubs: available says why not, and enter throws if called anyway.
bool available(std::string& why) {
    why = "--sandbox is a seccomp filter, which this build has only on Linux on x86_64";
    return false;
}

void enter(int) { throw std::runtime_error("no sandbox in this build"); }

void guardSupervisor() {}

std::string takeRefusals() { return ""; }

#endif

}  // namespace validate::sandbox
