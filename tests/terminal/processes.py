"""Who waits for input, read from interfaces the kernel keeps stable: the
state in /proc/PID/stat, the system call a sleeping process is in from
/proc/PID/syscall (by its number in the process's own ABI), the signals
pending for it, and the terminal's foreground process group (stat's
tpgid). Never the kernel's own function names, which change from kernel
to kernel.

/proc/PID/syscall is shown to whoever may attach to the process with
ptrace: the same user (or root), and where Yama's ptrace_scope is 1 only
an ancestor. The run makes itself the subreaper of what it starts, so the
tmux server, which leaves its parent as a daemon, becomes its child and
every pane's process its descendant."""

import ctypes
import os
from dataclasses import dataclass

# The system calls that wait for input and those that wait for a child,
# by number, for each ABI. The C library picks among them: glibc's
# select() is pselect6 on x86-64, and arm64 has no poll or select at all.
INPUT_WAITS = {"read", "readv", "pread64", "poll", "ppoll", "ppoll_time64",
               "select", "_newselect", "pselect6", "pselect6_time64"}
CHILD_WAITS = {"wait4", "waitid", "waitpid"}
# A write waits where the terminal's output is paused (Ctrl-S).
OUTPUT_WAITS = {"write", "writev", "pwrite64"}

_GENERIC_64 = {63: "read", 65: "readv", 67: "pread64", 64: "write", 66: "writev", 68: "pwrite64", 72: "pselect6", 73: "ppoll",
               95: "waitid", 260: "wait4", 98: "futex", 101: "nanosleep",
               115: "clock_nanosleep", 133: "rt_sigsuspend", 22: "epoll_pwait"}
_TIME64 = {413: "pselect6_time64", 414: "ppoll_time64"}
SYSCALLS = {
    "x86_64": {0: "read", 7: "poll", 17: "pread64", 19: "readv", 23: "select",
               1: "write", 18: "pwrite64", 20: "writev",
               270: "pselect6", 271: "ppoll", 61: "wait4", 247: "waitid",
               202: "futex", 35: "nanosleep", 230: "clock_nanosleep",
               34: "pause", 130: "rt_sigsuspend", 232: "epoll_wait", 281: "epoll_pwait"},
    "i386": {3: "read", 4: "write", 146: "writev", 181: "pwrite64", 7: "waitpid", 82: "select", 114: "wait4", 142: "_newselect",
             145: "readv", 168: "poll", 180: "pread64", 284: "waitid", 308: "pselect6",
             309: "ppoll", 240: "futex", 162: "nanosleep", 29: "pause", **_TIME64},
    "aarch64": _GENERIC_64,
    "riscv64": _GENERIC_64,
    "loongarch64": _GENERIC_64,
    "arm": {3: "read", 4: "write", 146: "writev", 181: "pwrite64", 114: "wait4", 142: "_newselect", 145: "readv", 168: "poll",
            180: "pread64", 280: "waitid", 335: "pselect6", 336: "ppoll", 240: "futex",
            **_TIME64},
    "ppc64": {3: "read", 4: "write", 146: "writev", 180: "pwrite64", 7: "waitpid", 82: "select", 114: "wait4", 142: "_newselect",
              145: "readv", 167: "poll", 179: "pread64", 272: "waitid", 280: "pselect6",
              281: "ppoll", 221: "futex", **_TIME64},
    "s390x": {3: "read", 4: "write", 146: "writev", 181: "pwrite64", 114: "wait4", 142: "select", 145: "readv", 168: "poll",
              180: "pread64", 281: "waitid", 301: "pselect6", 302: "ppoll", 238: "futex"},
}
# uname's machine: the kernel's ABI, and that of its 32-bit processes.
_MACHINES = {"x86_64": ("x86_64", "i386"), "aarch64": ("aarch64", "arm"),
             "riscv64": ("riscv64", None), "loongarch64": ("loongarch64", None),
             "ppc64le": ("ppc64", "ppc64"), "ppc64": ("ppc64", "ppc64"),
             "s390x": ("s390x", None)}


def _kernel_abis():
    machine = os.uname().machine
    if machine in _MACHINES:
        return _MACHINES[machine]
    if machine.startswith("arm"):
        return ("arm", "arm")
    if machine in ("i386", "i486", "i586", "i686"):
        return ("i386", "i386")
    return (machine, None)


KERNEL_ABI, COMPAT_ABI = _kernel_abis()


def become_subreaper():
    """Orphans among what this process starts (the tmux server, a daemon)
    become its children rather than init's."""
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def ptrace_scope():
    try:
        with open("/proc/sys/kernel/yama/ptrace_scope") as f:
            return f.read().strip()
    except OSError:
        return None


class AccessError(Exception):
    """/proc/PID/syscall could not be read: this reading cannot work."""


def _read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


@dataclass(frozen=True)
class Process:
    pid: int
    state: str         # stat's letter: S sleeping, T stopped, Z ended...
    pgrp: int
    tpgid: int         # the foreground group of its terminal
    call: str          # the system call it sleeps in, by name or number
    syscall: int       # its number, -1 when running or in none
    pending: bool      # a signal pending that it does not block
    command: str
    syscr: int         # read-like system calls made so far
    abi: str

    @property
    def settled(self):
        """Stopped or ended: it changes nothing until it is sent a signal."""
        return self.state in "TtZX"

    @property
    def waits_for_input(self):
        return self.state == "S" and not self.pending and self.call in INPUT_WAITS

    @property
    def waits_for_child(self):
        return self.state == "S" and not self.pending and self.call in CHILD_WAITS

    @property
    def waits_for_output(self):
        return self.state == "S" and not self.pending and self.call in OUTPUT_WAITS

    @property
    def in_front(self):
        """In the terminal's foreground group, or without a controlling
        terminal (setsid), where none is in front of it."""
        return self.pgrp == self.tpgid or self.tpgid == -1

    def describe(self):
        where = call_name(self.abi, self.syscall) if self.syscall >= 0 else self.call
        return f"{self.pid} {self.state} {where}: {self.command}"


def _abi_of(pid):
    """The ABI of the process's own system calls: a 32-bit program on a
    64-bit kernel makes the 32-bit ABI's."""
    if COMPAT_ABI is None or COMPAT_ABI == KERNEL_ABI:
        return KERNEL_ABI
    try:
        with open(f"/proc/{pid}/exe", "rb") as f:
            header = f.read(5)
    except OSError:
        return KERNEL_ABI
    return COMPAT_ABI if header[4:5] == b"\x01" else KERNEL_ABI


def call_name(abi, number):
    name = SYSCALLS.get(abi, {}).get(number)
    return f"system call {number} ({name})" if name else f"system call {number}"


def process(pid):
    """The process as the kernel shows it; None when it is gone."""
    try:
        stat = _read(f"/proc/{pid}/stat")
        status = _read(f"/proc/{pid}/status")
    except (FileNotFoundError, ProcessLookupError):
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    state, pgrp, tpgid = fields[0], int(fields[2]), int(fields[5])
    try:
        syscall_text = _read(f"/proc/{pid}/syscall").split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    except PermissionError as error:
        if state in "ZX":
            syscall_text = ["-1"]
        else:
            raise AccessError(
                f"cannot read /proc/{pid}/syscall ({error.strerror}): it needs the "
                f"right to attach to the process with ptrace; Yama's ptrace_scope is "
                f"{ptrace_scope() or 'not set'}") from None
    try:
        syscr = int(_read(f"/proc/{pid}/io").split("syscr:")[1].split()[0])
    except (OSError, IndexError):
        syscr = 0
    masks = {}
    for line in status.splitlines():
        key, _, value = line.partition(":")
        if key in ("SigPnd", "ShdPnd", "SigBlk"):
            masks[key] = int(value.strip(), 16)
    pending = (masks.get("SigPnd", 0) | masks.get("ShdPnd", 0)) & ~masks.get("SigBlk", 0)
    abi = KERNEL_ABI
    if syscall_text and syscall_text[0] not in ("running", "-1"):
        number = int(syscall_text[0])
        abi = _abi_of(pid)
        call = SYSCALLS.get(abi, {}).get(number) or call_name(abi, number)
    else:
        number = -1
        call = "running" if syscall_text[:1] == ["running"] else "no system call"
    try:
        command = _read(f"/proc/{pid}/cmdline").replace("\0", " ").strip()[:60]
    except OSError:
        command = ""
    return Process(pid, state, pgrp, tpgid, call, number, bool(pending), command, syscr, abi)


def tree(root):
    """The pids of ROOT and all it started, parents first."""
    pids = [root]
    i = 0
    while i < len(pids):
        try:
            pids += [int(c) for c in _read(f"/proc/{pids[i]}/task/{pids[i]}/children").split()]
        except (FileNotFoundError, ProcessLookupError):
            pass
        i += 1
    return pids


def still(root):
    """The processes of ROOT's tree when all are still: each stopped,
    ended, waiting for a child, asleep waiting for input (a read, a poll
    or a select) or for its output to go out (a write to a terminal whose
    output is paused), with no signal pending that it does not block, and no
    process started or gone meanwhile. Then nothing changes the terminal's
    modes before what is typed next arrives. None otherwise."""
    pids = tree(root)
    seen = []
    for pid in pids:
        p = process(pid)
        if p is None:
            continue
        if not (p.settled or p.waits_for_input or p.waits_for_child or p.waits_for_output):
            return None
        seen.append(p)
    if tree(root) != pids:
        return None
    return seen


def foreground_reader(root):
    """The process in the terminal's foreground group that waits for
    input, when the tree is still; None otherwise."""
    seen = still(root)
    if not seen:
        return None
    for p in seen:
        if p.waits_for_input and p.in_front:
            return p
    return None


def describe_tree(root):
    lines = []
    for pid in tree(root):
        p = process(pid)
        if p is not None:
            lines.append("    " + p.describe() + ("  (a signal pending)" if p.pending else ""))
    return "\n" + "\n".join(lines)
