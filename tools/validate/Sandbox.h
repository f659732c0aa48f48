// --sandbox: a seccomp filter the worker puts on itself once its report
// channel is set up and before the plug-in is loaded (Linux on x86_64).
// From then on the worker's process, whatever code runs in it, may not:
// start a process (fork, vfork, clone without CLONE_THREAD; clone3 answers
// ENOSYS, so threads are made through clone) or run a program (execve,
// execveat); leave its process group or session (setsid, setpgid); put a
// descriptor over the report channel or close it (dup2, dup3, close,
// close_range on its number; unshare); signal another process (kill,
// tgkill, rt_sigqueueinfo, rt_tgsigqueueinfo to any but itself; tkill,
// pidfd_send_signal; fcntl F_SETOWN to another, F_SETOWN_EX; ioctl
// FIOSETOWN, SIOCSPGRP); reach into another process (ptrace,
// process_vm_readv, process_vm_writev, pidfd_getfd, setns); use io_uring,
// whose operations the filter cannot see; type into or take over the
// terminal (ioctl TIOCSTI, TIOCSPGRP); or make a system call of another
// architecture (x32, int 0x80). Such a call fails with EPERM, and the check
// that was running fails, naming it.
#pragma once

#include <string>

namespace validate::sandbox {

// Whether this build can put the filter on; why not otherwise.
bool available(std::string& why);

// Puts the filter on this process for good; `channel` is the report
// channel's descriptor. Throws std::runtime_error when the system refuses.
void enter(int channel);

// In the supervisor: no process of its user that lacks CAP_SYS_PTRACE may
// read or write its memory or descriptors through /proc (it is made not
// dumpable), which the filter cannot refuse, as the path is in memory.
void guardSupervisor();

// The calls refused since the last call, as words for a verdict ("start a
// process (clone), put a descriptor over the report channel (dup2 onto 3)");
// empty when there were none.
std::string takeRefusals();

}  // namespace validate::sandbox
