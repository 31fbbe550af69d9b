"""The steps of a case, each in one place: a pane with a shell at its
prompt, the program started through the run script, what is typed once
its reader waits, what the screen, the status and the modes show.

A line is typed only once its reader sleeps in its read and nothing else
in the pane runs, so it arrives under modes known then. Every wait polls
until what it waits for shows, and gives up as soon as it can no longer
come (the run ended, a wrong sum shown, the program stopped in the wrong
modes) or after the timeout."""

import glob
import os
import shlex
import signal
import sys
import time

import processes
from modes import Modes, TerminalModes

# Generous: CI machines may be slow, and a sanitizer build slower still.
TIMEOUT = 10

PROMPT = "Type the nummber of terms:"
SUM_10 = "Sum of the series: -0.26768"
SUM_PREFIX = "Sum of the series: "
# The shell command that the clean shell line check types, and its output.
COMMAND = "echo clean-$((6 * 7))"
COMMAND_OUTPUT = "clean-42"
COMMAND_END = "(6 * 7))"

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_SCRIPT = os.path.join(HERE, "run_case.sh")
NONBLOCKING = os.path.join(HERE, "nonblocking.py")

# The pane's interactive shells, started as words (no shell in between):
# bash, or sh (dash on Debian: no line editor, and it puts back no
# terminal modes after a job), or sh without job control.
SHELLS = {
    "bash": ["env", "PS1=ready$ ", "HISTFILE=/dev/null", "INPUTRC=/dev/null",
             "bash", "--norc", "--noprofile", "-i"],
    "sh": ["env", "-u", "ENV", "PS1=ready$ ", "sh", "-i"],
    "sh +m": ["env", "-u", "ENV", "PS1=ready$ ", "sh", "-i", "+m"],
}


class Stop(Exception):
    """The case does not get past this step."""


def q(word):
    return shlex.quote(str(word))


class Pane:
    """One case's window: its shell, its terminal, its directory, the
    failures noted so far."""

    def __init__(self, run, shell, size):
        self.run = run
        self.tmux = run.tmux
        self.wine = run.wine
        self.errors = []
        run.case_number += 1
        self.dir = os.path.join(run.work, f"case{run.case_number}")
        os.mkdir(self.dir)
        reply = self.tmux.command("new-window", "-d", "-t", "main:", "-P", "-F",
                                  "#{pane_id} #{pane_tty} #{pane_pid}", *SHELLS[shell])
        self.id, self.tty, pid = reply[0].split()
        self.shell_pid = int(pid)
        self.terminal = TerminalModes(self.tty)
        self.width, self.height = size
        self.tmux.command("resize-window", "-t", self.id, "-x", str(self.width), "-y", str(self.height))
        self.rows = []

    def open(self):
        """The shell at its prompt, on a terminal of the size asked for."""
        if not self.wait(lambda: self.screen_line("ready$"), self.shell_gone):
            self.stop("the shell did not start")
        size = f"{self.width}x{self.height}"
        if self.size() != size:
            self.stop(f"the pane is {self.size()}, not {size}")

    def close(self):
        try:
            self.tmux.command("kill-pane", "-t", self.id)
        except Exception:
            pass
        self.terminal.close()

    # --- failures -----------------------------------------------------------

    def fail(self, message):
        self.errors.append(message)

    def stop(self, message):
        self.fail(message)
        raise Stop(message)

    def check(self, ok, message):
        if not ok:
            self.fail(message() if callable(message) else message)
        return ok

    # --- waiting ------------------------------------------------------------

    def wait(self, condition, hopeless=None, timeout=TIMEOUT):
        """Polls until CONDITION is true; false after the timeout, or once
        HOPELESS gives a reason why it cannot come any more, which is
        noted. The pause between polls, 10 ms at first, grows by an eighth
        of the time already waited, to 250 ms at most: a slow machine's
        long waits poll less often, and each wait's end is seen at most an
        eighth of its length late."""
        deadline = time.monotonic() + timeout
        waited = 0.0
        while not condition():
            reason = hopeless() if hopeless else None
            if reason:
                if not condition():
                    self.fail(reason)
                    return False
                return True
            if time.monotonic() >= deadline:
                return False
            pause = min(0.01 + waited / 8, 0.25)
            time.sleep(pause)
            waited += pause
        return True

    # --- what the screen shows ----------------------------------------------

    def capture(self):
        self.rows = self.tmux.command("capture-pane", "-p", "-t", self.id)
        return self.rows

    def row(self, n):
        rows = self.capture()
        return rows[n - 1] if 0 < n <= len(rows) else ""

    def row_is(self, n, text):
        return self.row(n) == text

    def screen_has(self, text):
        return any(text in r for r in self.capture())

    def screen_line(self, text):
        return text in self.capture()

    def junk_shown(self):
        """The last row the run script wrote before the program is shown."""
        return any(r.startswith("junk 60 ") for r in self.capture())

    def cursor(self):
        x, y = self.tmux.command("display-message", "-p", "-t", self.id, "#{cursor_x},#{cursor_y}")[0].split(",")
        return int(x), int(y)

    def size(self):
        return self.tmux.command("display-message", "-p", "-t", self.id, "#{pane_width}x#{pane_height}")[0]

    def show(self):
        try:
            rows = self.capture()
            head = f"--- the screen ({self.size()}, cursor {self.cursor()}):"
        except Exception as error:
            return f"--- no screen: {error}"
        return "\n".join([head] + ["| " + r for r in rows])

    # --- the case's files ---------------------------------------------------

    def file(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        try:
            with open(self.file(name), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return None

    def pid(self, name="pid"):
        text = self.read(name)
        return int(text) if text and text.strip() else None

    def status(self):
        text = self.read("status")
        return int(text) if text and text.strip() else None

    def finished(self):
        return self.status() is not None

    def modes_before(self):
        return Modes.from_stty(self.read("modes-before"))

    def program(self):
        pid = self.pid()
        return processes.process(pid) if pid else None

    # --- who reads the terminal ---------------------------------------------

    def reader(self):
        return processes.foreground_reader(self.shell_pid)

    def shell_reads(self):
        r = self.reader()
        return r is not None and r.pid == self.shell_pid

    def program_reads(self):
        """The program, or whatever the run script started, reads. Under
        wine the console host, in the program's process, reads the terminal
        the whole run once it has taken it out of line mode: what is typed
        before would reach the terminal's own line."""
        r = self.reader()
        return r is not None and r.pid != self.shell_pid and not (self.wine and self.modes().icanon)

    def program_waits_for_output(self):
        seen = processes.still(self.shell_pid)
        p = self.program()
        return bool(seen) and p is not None and p.waits_for_output

    def processes(self):
        return processes.describe_tree(self.shell_pid)

    def modes(self):
        return self.terminal.now()

    def in_key_wait(self):
        """getch has the terminal out of line mode: it is waiting for the
        key. A line editor at its prompt clears ICANON too, but keeps ISIG
        (the console host under wine clears both the whole run)."""
        m = self.modes()
        return not m.icanon and (self.wine or not m.isig)

    def count_line_modes(self):
        m = self.modes()
        return m.icanon and m.icrnl

    def modes_as_before(self):
        return self.modes().same_as(self.modes_before())

    # --- why a wait can no longer end -----------------------------------------

    def shell_gone(self):
        if processes.process(self.shell_pid) is None:
            return "the pane's shell has ended"
        return None

    def run_ended(self):
        """The run has ended and all it wrote is on the screen (the status
        line is its last)."""
        status = self.status()
        if status is not None and self.screen_has("<<status="):
            return f"the run ended with status {status}"
        return None

    def run_ended_or_wrong_sum(self, want):
        def hopeless():
            for r in self.rows:
                if r.startswith(SUM_PREFIX) and r != want and not want.startswith(r):
                    return f"the screen shows '{r}', not '{want}'"
            return self.run_ended()
        return hopeless

    def stopped_unready(self):
        """The program has stopped with other modes than the caller's."""
        if self.program_stopped() and not self.modes_as_before():
            return f"the program stopped with the modes {self.modes()}, not the caller's {self.modes_before()}"
        return self.run_ended()

    def shell_back(self):
        """The shell reads again while the run has not ended: it stopped.
        (Once the run script has started: before, the shell may still be
        reading its command line.)"""
        if self.pid("job") and self.shell_reads() and not self.finished():
            return "the shell took the terminal back, the run not ended: " + self.processes()
        return None

    # --- typing -------------------------------------------------------------

    def keys(self, *words):
        self.tmux.command("send-keys", "-t", self.id, *words)

    def text(self, text):
        self.tmux.command("send-keys", "-t", self.id, "-l", text)

    def bytes(self, data):
        self.tmux.command("send-keys", "-t", self.id, "-H", *(f"{b:02x}" for b in data))

    def line_end(self):
        """Enter, or Ctrl-J where line mode keeps CR a character of the
        line (a caller's stty -icrnl, put back by a program that stopped
        after the shell had set its own)."""
        return "C-j" if self.modes().line_mode_keeps_cr else "Enter"

    def shell_line(self, text):
        """A command line, typed once the shell waits for one."""
        if not self.wait(self.shell_reads, self.shell_gone):
            self.stop(f"the shell did not wait for the line '{text}': {self.processes()}")
        self.text(text)
        self.keys(self.line_end())

    def caller_modes(self, words):
        line = "stty " + " ".join(words)
        self.shell_line(line)
        if not self.wait(lambda: self.shell_done_with(line), self.shell_gone):
            self.stop(f"{line} did not run")

    def shell_done_with(self, line):
        """The last row of the command line has a bare prompt under it."""
        rows = self.capture()
        last = max((i for i, r in enumerate(rows) if r == "ready$ " + line), default=None)
        return last is not None and last + 1 < len(rows) and rows[last + 1] == "ready$"

    # --- the run ------------------------------------------------------------

    def start_line(self, command, background=False):
        """The shell's command line that runs COMMAND through the run
        script in the case's directory."""
        words = ["/bin/sh", RUN_SCRIPT, self.dir, command] + (["wine"] if self.wine else [])
        return " ".join(q(w) for w in words) + (" &" if background else "")

    def start(self, command, background=False):
        self.shell_line(self.start_line(command, background))

    def at_prompt(self, row=3):
        """The prompt on ROW (any row if None), and the program reading
        the count's line in its line modes."""
        if row is None:
            if not self.wait(lambda: self.screen_has(PROMPT), self.run_ended):
                self.stop("no prompt on the screen")
        elif not self.wait(lambda: self.row_is(row, PROMPT), self.run_ended):
            self.stop(f"no prompt on row {row}")
        self.wait_program_reads("the program did not wait for the count")
        if not self.wine:
            self.check(self.count_line_modes(), lambda: f"the count is read without its line modes: {self.modes()}")

    def wait_program_reads(self, message):
        if not self.wait(self.program_reads, self.run_ended):
            self.stop(f"{message}: {self.processes()}")

    def type_count(self, text, end=("Enter",)):
        """The count's line, TEXT and what ends it, once the program waits."""
        self.wait_program_reads("the program did not wait for the count")
        if text:
            self.text(text)
        self.keys(*end)

    def to_key_wait(self, want, row=6):
        """The sum WANT on ROW (any row if None), then the key wait."""
        if row is None:
            shown = lambda: self.screen_line(want)
        else:
            shown = lambda: self.row_is(row, want)
        if not self.wait(shown, self.run_ended_or_wrong_sum(want)):
            self.stop(f"no line '{want}'" + (f" on row {row}" if row else ""))
        if not self.wait(self.in_key_wait, self.run_ended):
            self.stop("the terminal never left line mode")

    def program_stopped(self):
        p = self.program()
        return p is not None and p.state in "Tt"

    def wait_stopped(self, message="the program did not stop"):
        if not self.wait(self.program_stopped, self.run_ended):
            self.stop(message)

    def kill(self, sig, name="pid"):
        os.kill(self.pid(name), sig)

    def expect_end(self, status, modes_kept=True, hopeless=True):
        """The run's end: its status and the caller's modes."""
        if not self.wait(self.finished, self.shell_back if hopeless else None):
            self.stop("the program did not end: " + self.processes())
        got = self.status()
        self.check(got == status, f"exit status {got}, expected {status}")
        if modes_kept:
            before, after = self.read("modes-before"), self.read("modes-after")
            # The shell's next line would be typed under other modes than
            # those it is judged by: the case ends here.
            if before != after:
                self.stop(f"terminal modes changed: {before.strip()} -> {after.strip()}")

    def clean_shell_line(self, typed_after_key=False):
        """Once the shell is back, a command typed is the whole of its
        input line and runs as typed: anything left over from a key would
        stand before it (or, for a cursor key, recall the last command).
        With TYPED_AFTER_KEY the command was typed in one burst with the
        key."""
        if not self.wait(lambda: self.screen_has("<<status=")):
            self.stop("no status line on the screen")
        if not typed_after_key:
            if not self.wait(self.shell_reads, self.shell_gone):
                self.stop(f"the shell did not wait for a command: {self.processes()}")
            self.text(COMMAND)
        # Where the caller left echo off, bash's line editor shows nothing
        # typed: only the command's running tells.
        if not self.modes_before().echo:
            self.wait(self.shell_reads)
        else:
            # Its last characters shown, all typed before them is: where
            # a key took more than its own bytes, the line lacks them. A
            # command typed before the shell has set its modes is echoed
            # by the terminal too, before the prompt that shows the line.
            def lines():
                return [r[r.rindex("ready$"):] for r in self.capture()
                        if "ready$" in r and r.endswith(COMMAND_END)]
            if not (self.wait(lines) and self.wait(self.shell_reads)):
                self.stop("the shell did not show the typed command")
            line = lines()[-1]
            self.check(line == "ready$ " + COMMAND, f"the shell's input line is '{line}'")
        # Bytes left over that the shell's line editor shows as nothing
        # would still be glued to the command's name: only a clean line
        # runs it.
        self.keys(self.line_end())

        def not_found():
            found = [r for r in self.rows if r.endswith("not found")]
            return f"the typed command did not run as typed: {found[-1]}" if found else None
        noted = len(self.errors)
        if not self.wait(lambda: self.screen_line(COMMAND_OUTPUT), not_found) and len(self.errors) == noted:
            self.fail("the typed command did not run")

    def expect_screen(self, rows):
        """The whole screen: ROWS, a map of row to text, every other row
        empty."""
        got = self.capture()
        self.check(len(got) == self.height, f"captured {len(got)} rows, not {self.height}")
        for n in range(1, self.height + 1):
            want = rows.get(n, "")
            have = got[n - 1] if n <= len(got) else ""
            if have != want:
                self.fail(f"row {n} is '{have}', expected '{want}'")
                return

    def expect_cursor(self, x, y):
        got = self.cursor()
        self.check(got == (x, y), f"cursor at {got} (x, y from 0), expected {(x, y)} (row {y + 1}, column {x + 1})")

    def sanitizer_reports(self):
        for log in glob.glob(os.path.join(self.run.work, "sanitizer.*")):
            with open(log, errors="replace") as f:
                self.fail("sanitizer report:\n" + f.read())
            os.remove(log)

    # --- stops --------------------------------------------------------------

    def stop_then_fg(self, sig):
        """After a stop by SIG at the key wait (SIGSTOP uncaught, the modes
        left as the wait's; any other with the modes put back first), the
        script that ran the program stops too, so the shell sees its job
        stop as it would for the program alone; then fg, and the wait goes
        on in its own modes."""
        self.kill(sig)
        if sig == signal.SIGSTOP:
            self.wait_stopped()
        elif not self.wait(self.modes_as_before, self.stopped_unready):
            self.stop(f"modes while stopped: {self.modes()}, before: {self.modes_before()}")
        self.kill(sig, "job")
        if not self.wait(lambda: self.screen_line("ready$") and self.shell_reads(), self.shell_gone):
            self.stop("the shell did not take over after the stop")
        self.shell_line("fg")
        if not self.wait(self.in_key_wait, self.run_ended):
            self.stop("after fg the terminal is not in the key wait's modes")


def self_check(run):
    """The reading of who waits, tried on processes of this run's own,
    blocked in a read, a poll and a select on a pane's terminal through the
    C library's calls the program and the shell make, and one waiting for
    them: it must take the first three as waiting for input and the last as
    waiting for a child, or no case could be judged."""
    roles = os.path.join(run.work, "self-check")
    reply = run.tmux.command("new-window", "-d", "-t", "main:", "-P", "-F", "#{pane_id}",
                             sys.executable, "-I", "-S", os.path.join(HERE, "probe.py"), roles)
    pane = reply[0]
    try:
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(roles):
            if time.monotonic() > deadline:
                raise SystemExit("self-check: the processes of the check did not start")
            time.sleep(0.02)
        with open(roles) as f:
            probes = [line.split(" ", 1) for line in f.read().splitlines()]
        for pid, name in probes:
            while True:
                p = processes.process(int(pid))
                if p is None:
                    raise SystemExit(f"self-check: the check's process blocked in {name} has gone")
                if p.state == "S":
                    break
                if time.monotonic() > deadline:
                    raise SystemExit(f"self-check: the check's process blocked in {name} is in state {p.state}, never asleep")
                time.sleep(0.01)
            if name == "wait()":
                ok, what = p.waits_for_child, "waiting for a child"
            else:
                ok, what = p.waits_for_input and p.in_front, "waiting for input"
            if not ok:
                call = p.call if p.syscall < 0 else processes.call_name(p.abi, p.syscall)
                extra = "" if p.in_front or name == "wait()" else \
                    f", and its group {p.pgrp} is not the terminal's foreground group {p.tpgid}"
                raise SystemExit(
                    f"self-check: a process of this check's own, blocked in {name}, sleeps in {call}{extra}, "
                    f"which this check does not take as {what}; no case could be judged")
    except processes.AccessError as error:
        raise SystemExit(f"self-check: {error}")
    finally:
        run.tmux.command("kill-pane", "-t", pane)
