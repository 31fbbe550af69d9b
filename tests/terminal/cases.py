"""A case as a record, what can be typed or sent during it, and the flows
that run a case from its record through the steps."""

import signal
import termios
import time
from dataclasses import dataclass
from typing import Callable, Optional

from steps import COMMAND, NONBLOCKING, PROMPT, SUM_10, q

# --- what is typed and sent ---------------------------------------------------
# Each does its part on the pane; typed ones wait, after a signal, for the
# program to have taken it and to read again.


@dataclass(frozen=True)
class Keys:
    """Keys by send-keys's names: q, Enter, C-c, Escape, F5, M-x."""
    names: tuple
    typed = True

    def __init__(self, *names):
        object.__setattr__(self, "names", names)

    def do(self, pane):
        pane.keys(*self.names)


@dataclass(frozen=True)
class Bytes:
    """Bytes typed in one write, as a terminal sends a key's sequence."""
    data: bytes
    typed = True

    def do(self, pane, then=b""):
        pane.bytes(self.data + then)


@dataclass(frozen=True)
class Text:
    """Characters typed as they are."""
    text: str
    typed = True

    def do(self, pane):
        pane.text(self.text)


@dataclass(frozen=True)
class Signal:
    """A signal sent to the program from outside; after SIGSTOP the
    program is waited for to stop."""
    sig: int
    typed = False

    def do(self, pane):
        pane.kill(self.sig)
        if self.sig == signal.SIGSTOP:
            pane.wait_stopped()


@dataclass(frozen=True)
class StopAndFg:
    """A stop by SIG (kill), the job stopped as the shell would see it for
    the program alone, then fg: the wait goes on in its own modes."""
    sig: int
    typed = False

    def do(self, pane):
        pane.stop_then_fg(self.sig)


def asleep(pane):
    p = pane.program()
    return p is not None and p.state == "S" and not p.pending


@dataclass(frozen=True)
class DroppedStop:
    """SIGTSTP where the kernel drops it (an orphaned process group): the
    program takes it and sleeps again where it slept, in the key wait's
    modes."""
    typed = False

    def do(self, pane):
        if not pane.wait(lambda: asleep(pane), pane.run_ended):
            pane.stop(f"the program does not sleep at the key wait: {pane.processes()}")
        where = pane.program().call
        pane.kill(signal.SIGTSTP)
        if not pane.wait(lambda: asleep(pane) and pane.program().call == where, pane.run_ended):
            pane.stop(f"the program did not take SIGTSTP and wait again in {where}: {pane.processes()}")
        pane.check(pane.in_key_wait(), "after SIGTSTP the terminal is not in the key wait's modes")


@dataclass(frozen=True)
class StopAtCount:
    """A stop while the count is typed, from the keyboard (Ctrl-Z) or from
    outside: the caller's modes are back while the program is stopped, and
    after fg the count's line modes, the prompt again on a fresh line with
    the cursor after it."""
    by_keyboard: bool
    typed = False

    def do(self, pane):
        if self.by_keyboard:
            pane.keys("C-z")
        else:
            pane.kill(signal.SIGTSTP)
            if not pane.wait(pane.modes_as_before, pane.stopped_unready):
                pane.fail(f"modes while stopped: {pane.modes()}, before: {pane.modes_before()}")
            pane.kill(signal.SIGTSTP, "job")
        # fg once the shell reads, the program stopped: the line's end is
        # Ctrl-J should the caller's -icrnl be back after the shell set its
        # own modes. The count once the program reads again, with CR ending
        # the line: a CR typed in the caller's -icrnl would stay a
        # character of the line, whatever the modes are after.
        pane.shell_line("fg")
        pane.wait_program_reads("after fg the program did not wait for the count")
        pane.check(pane.count_line_modes(),
                   lambda: f"after fg the count's line modes did not come back: {pane.modes()}")
        x, y = pane.cursor()
        pane.check(x == 27 and pane.row(y + 1) == PROMPT,
                   lambda: f"after fg the prompt is not shown again: cursor {(x, y)} on '{pane.row(y + 1)}'")


@dataclass(frozen=True)
class Pause:
    """A pause: the input under test (a slow link between two bytes)."""
    seconds: float
    typed = False

    def do(self, pane):
        time.sleep(self.seconds)


@dataclass(frozen=True)
class Shown:
    """Waits for ROW to show TEXT."""
    row: int
    text: str
    failure: str
    typed = False

    def do(self, pane):
        if not pane.wait(lambda: pane.row_is(self.row, self.text), pane.run_ended):
            pane.stop(self.failure)


@dataclass(frozen=True)
class Waits:
    """The program waits in the key wait, every byte typed taken, and has
    not ended: what was typed did not end the wait."""
    failure: str
    typed = False

    def do(self, pane):
        waits = lambda: pane.in_key_wait() and pane.program_reads() and not pane.finished()
        if not pane.wait(waits, pane.run_ended):
            pane.stop(self.failure)


@dataclass(frozen=True)
class GapAfter:
    """The bytes, then the program has ended or has read more than twice
    since it slept (the bytes, and the try that found the gap empty), so it
    waits again after the gap: what is typed next never comes within it,
    however slow the machine."""
    data: bytes
    typed = True
    # Past the gap the program ends, putting the caller's modes back: a
    # line typed then, before the shell has set its own, the terminal
    # echoes onto the sum's line. What is typed next waits for the shell.
    next_waits_for_shell = True

    def do(self, pane):
        if not pane.wait(lambda: asleep(pane), pane.run_ended):
            pane.stop(f"the program does not sleep at the key wait: {pane.processes()}")
        reads = pane.program().syscr
        pane.bytes(self.data)

        def gap_over():
            if pane.finished():
                return True
            p = pane.program()
            return p is not None and p.syscr > reads + 2
        if not pane.wait(gap_over):
            pane.stop("the program neither ended nor read again after the gap")


def act(pane, actions, command_after_key=False):
    """What is typed and sent, in turn; with COMMAND_AFTER_KEY the shell's
    command follows the last of them, in the same burst when it is bytes."""
    signalled = False
    for i, a in enumerate(actions):
        if a.typed and signalled:
            pane.wait_program_reads("the program did not take the signals")
        signalled = isinstance(a, Signal) or (signalled and not a.typed)
        if command_after_key and i == len(actions) - 1 and isinstance(a, Bytes):
            a.do(pane, then=COMMAND.encode())
            return
        a.do(pane)
    if command_after_key:
        if getattr(actions[-1], "next_waits_for_shell", False) and \
                not pane.wait(pane.shell_reads, pane.shell_gone):
            pane.stop(f"the shell did not wait for a command: {pane.processes()}")
        pane.text(COMMAND)


def command(case, python):
    """The command the run script runs: the program (through ../series,
    which notes its pid) with the case's environment and redirections."""
    words = "../series"
    if case.nonblocking or case.nonblocking_stdin:
        words = f"{q(python)} -I -S {q(NONBLOCKING)} {words}"
    if case.no_controlling_terminal:
        words = "setsid " + words
    if case.no_term:
        words = "env -u TERM " + words
    assignments = ([f"TERM={q(case.term)}"] if case.term else []) + \
        ([f"LC_ALL={q(case.locale)}"] if case.locale else [])
    words = " ".join(assignments + [words])
    if case.nonblocking_stdin:
        words += " < /dev/tty"
    if case.stdin_pipe is not None:
        words = "cat in | " + words
    if case.stdin_file is not None:
        words += " < in"
    if case.stdin_closed:
        words += " <&-"
    if case.stdout_file:
        words += " > out"
    if case.ignored:
        words = f"trap '' {signal.Signals(case.ignored).name[3:]}; {words}"
    if case.runs > 1:
        words = f"for i in {' '.join(str(i) for i in range(1, case.runs + 1))}; do {words}; done"
    return words


def write_inputs(pane, case):
    text = case.stdin_pipe if case.stdin_pipe is not None else case.stdin_file
    if text is not None:
        with open(pane.file("in"), "w") as f:
            f.write(text)


# --- the flows ---------------------------------------------------------------


def dialogue(pane, case):
    """The dialogue: the caller's modes, the program started, the count's
    wait, the count, the sum and the key wait, what is typed and sent
    there, the end; then what the screen shows."""
    if case.modes:
        pane.caller_modes(case.modes)
    write_inputs(pane, case)
    if case.typed_with_line is not None:
        if not pane.wait(pane.shell_reads, pane.shell_gone):
            pane.stop(f"the shell did not wait for a command: {pane.processes()}")
        line = pane.start_line(command(case, pane.run.python)).encode() + b"\r"
        pane.bytes(line + case.typed_with_line + (COMMAND.encode() if case.command_after_key else b""))
        act(pane, case.at_wait)
    else:
        pane.start(command(case, pane.run.python), case.background)
        if case.reads_terminal:
            pane.at_prompt(case.prompt_row)
            if case.whole_screens:
                pane.expect_screen({3: PROMPT})
                pane.expect_cursor(27, 2)
            act(pane, case.at_count, case.command_after_key and case.count is None)
            if case.count is not None:
                pane.type_count(case.count, case.count_end)
                pane.to_key_wait(case.sum, case.sum_row)
                if case.whole_screens:
                    pane.expect_screen({3: f"{PROMPT} {case.count}", case.sum_row: case.sum})
                    pane.expect_cursor(27, case.sum_row - 1)
                elif case.sum_row == 6:
                    pane.check(pane.row_is(3, f"{PROMPT} {case.count}"),
                               lambda: f"row 3 is '{pane.row(3)}': the count not shown")
                act(pane, case.at_wait, case.command_after_key)
    pane.expect_end(case.status, case.modes_kept, hopeless=not case.background)
    if case.next_line_clean:
        pane.clean_shell_line(case.command_after_key)
    if case.sum_kept and case.count is not None and case.status == 0 and case.reads_terminal \
            and case.typed_with_line is None:
        shown = pane.row_is(case.sum_row, case.sum) if case.sum_row else pane.screen_line(case.sum)
        pane.check(shown, "the sum's line is not as it was after the key: echoed?")
    expect_at_end(pane, case)


def expect_at_end(pane, case):
    rows = pane.capture()
    for text in case.shown:
        pane.check(any(text in r for r in rows), f"no '{text}' on the screen")
    for text in case.absent:
        pane.check(not any(text in r for r in rows), f"'{text}' is on the screen")
    for text in case.absent_rows:
        pane.check(text not in rows, f"a row '{text}' is on the screen")
    for n, text in case.rows:
        pane.check(pane.row_is(n, text), f"row {n} is '{pane.row(n)}', expected '{text}'")
    if case.cleared:
        pane.check(not pane.row(1).startswith("junk"), lambda: f"row 1 is '{pane.row(1)}': the screen was not cleared")
    if case.untouched:
        pane.check(pane.junk_shown(), "the screen was wiped")
    if case.sums is not None:
        n = sum(r.startswith("Sum of the series: ") for r in rows)
        pane.check(n == case.sums, f"{n} sums on the screen, not {case.sums}")
    if case.output is not None:
        got = pane.read("out")
        pane.check(got == case.output, f"the file holds {got!r}")


def background_stop(pane, case):
    """Started in the background, the terminal its input: the program
    stops before the clear, and after fg it clears and the dialogue runs
    as usual."""
    pane.start(command(case, pane.run.python), background=True)
    if not pane.wait(pane.junk_shown, pane.run_ended):
        pane.stop("the run script's rows never showed")
    pane.wait_stopped("the program did not stop in the background")
    pane.check(pane.junk_shown(), "the screen was wiped from the background")
    pane.shell_line("fg")
    if not pane.wait(lambda: pane.row_is(3, PROMPT), pane.run_ended):
        pane.stop("no prompt on row 3 after fg")
    pane.check(not pane.row(1).startswith("junk"), lambda: f"row 1 is '{pane.row(1)}' after fg: not cleared")
    pane.type_count(case.count)
    pane.to_key_wait(case.sum)
    pane.keys("q")
    # The modes before were read in the background, where they are the
    # line editor's.
    pane.expect_end(case.status, modes_kept=False)
    pane.clean_shell_line()


def output_to_file(pane, case):
    """Standard output to a file: the screen is cleared all the same, the
    prompt is in the file before the count is read, the label and the sum
    only after the key. After a stop while the count is typed, and fg,
    nothing is written again."""
    prompt_bytes = f"\r\n\r\n{PROMPT} "
    pane.start(command(case, pane.run.python))
    if not pane.wait(lambda: pane.read("out") == prompt_bytes, pane.run_ended):
        pane.stop(f"the prompt never reached the file, which holds {pane.read('out')!r}")
    if case.at_count:
        pane.wait_program_reads("the program did not wait for the count")
        act(pane, case.at_count)
        pane.shell_line("fg")
        pane.wait_program_reads("after fg the program did not wait for the count")
    else:
        pane.expect_screen({})
        pane.expect_cursor(0, 0)
    pane.type_count(case.count)
    if not pane.wait(pane.in_key_wait, pane.run_ended):
        pane.stop("the terminal never left line mode")
    pane.check(pane.read("out") == prompt_bytes, "the file holds more than the prompt before the key")
    pane.keys("q")
    pane.expect_end(case.status)
    expect_at_end(pane, case)


def paused_output(pane, case):
    """Output paused with Ctrl-S before the count's Enter: the sum waits
    for Ctrl-Q, which is no key, then the wait for one; or a key typed
    while the sum cannot be written yet is the key wait's already, not
    shown, and it ends the wait once the sum is out."""
    if case.modes:
        pane.caller_modes(case.modes)
    pane.start(command(case, pane.run.python))
    pane.at_prompt()
    pane.keys("C-s")
    pane.type_count(case.count)
    if case.key_while_paused:
        if not pane.wait(pane.in_key_wait, pane.run_ended):
            pane.stop("the wait's modes were not set once the count was read")
        pane.keys(case.key_while_paused)
        if not pane.wait(pane.program_waits_for_output, pane.run_ended):
            pane.stop(f"the program does not wait for its output: {pane.processes()}")
        pane.keys("C-q")
        pane.expect_end(case.status)
        pane.clean_shell_line()
    else:
        if not pane.wait(lambda: pane.program_reads() and not pane.finished(), pane.run_ended):
            pane.stop("the program ended while its output was paused")
        pane.keys("C-q")
        pane.to_key_wait(case.sum)
        pane.wait_program_reads("the program does not wait for the key")
        pane.check(not pane.finished(), "Ctrl-Q ended the wait")
        pane.keys("q")
        pane.expect_end(case.status)
        pane.clean_shell_line()
    expect_at_end(pane, case)


def bytes_sent(pane, case):
    """What reaches the terminal, byte for byte, as pipe-pane records it:
    the clear capability of the terminal type and nothing else of the
    program's own."""
    after_clear = f"\r\r\n\r\r\n{PROMPT} 10\r\n\r\r\n\r\r\n{SUM_10}"
    if case.modes:
        pane.caller_modes(case.modes)
    if case.line_speed:
        want = getattr(termios, f"B{case.line_speed}")
        pane.check(pane.modes().speed == want, f"the line speed is not {case.line_speed}")
    record = pane.file("tty-out")
    # pipe-pane's command is a format: # is written ##.
    pane.tmux.command("pipe-pane", "-t", pane.id, ("cat >> " + q(record)).replace("#", "##"))
    pane.start(command(case, pane.run.python))
    pane.at_prompt(3 if case.clear else None)
    if not case.clear:
        pane.check(pane.row(1).startswith("junk"), lambda: f"row 1 is '{pane.row(1)}': the screen was cleared")
    pane.type_count(case.count)
    pane.to_key_wait(case.sum, None)
    pane.keys("q")
    pane.expect_end(case.status)

    def recorded():
        try:
            with open(record, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""
    if not pane.wait(lambda: b"<<status=" in recorded()):
        pane.stop("pipe-pane recorded no status line")
    data = recorded()
    sent = data.replace(b"\0", b"").decode("utf-8", "replace")
    sent = sent.split("<<begin>>", 1)[-1].split("\r\n<<status=", 1)[0]
    pane.check(sent == case.clear + after_clear, f"sent {sent!r}")
    nuls = data.count(b"\0")
    if case.padding == 0:
        pane.check(nuls == 0, f"sent {nuls} NULs, expected none")
    else:
        pane.check(nuls >= case.padding, f"sent {nuls} NULs of padding, expected {case.padding} at least")


# --- a case ------------------------------------------------------------------


@dataclass(frozen=True, kw_only=True)
class Case:
    name: str
    # How the case runs: the dialogue unless a flow of its own.
    flow: Callable = dialogue
    # Whether it holds for the Windows build under wine.
    wine: bool = True
    # Tries, of which one passing passes the case (input timed by a pause).
    tries: int = 1

    # What the caller leaves: the shell ("bash", "sh", or "sh +m", without
    # job control), the terminal's size, stty words, the program's locale
    # (LC_ALL) and TERM (the pane's own, screen, if None).
    shell: str = "bash"
    size: tuple = (80, 25)
    modes: tuple = ()
    line_speed: Optional[int] = None
    locale: Optional[str] = None
    term: Optional[str] = None
    no_term: bool = False
    no_controlling_terminal: bool = False
    # A signal the program is started with ignored (nohup's SIGHUP).
    ignored: Optional[int] = None
    # Redirections: standard input from a pipe or a file with this text,
    # or closed; the terminal's open file left non-blocking by a wrapper,
    # or standard input /dev/tty opened afresh, non-blocking alone;
    # standard output to a file; the run in the background; runs in a loop.
    stdin_pipe: Optional[str] = None
    stdin_file: Optional[str] = None
    stdin_closed: bool = False
    nonblocking: bool = False
    nonblocking_stdin: bool = False
    stdout_file: bool = False
    background: bool = False
    runs: int = 1

    # What is typed and when: bytes typed with the program's command line
    # and its Enter at the shell's prompt; at the count's wait; the count's
    # line (nothing typed if None) and what ends it; at the key wait; the
    # shell's next command typed in the same burst as the last of them.
    typed_with_line: Optional[bytes] = None
    at_count: tuple = ()
    count: Optional[str] = "10"
    count_end: tuple = ("Enter",)
    at_wait: tuple = (Keys("q"),)
    command_after_key: bool = False
    # For the paused output's flow: a key typed once the count is read,
    # while Ctrl-S holds the sum back.
    key_while_paused: Optional[str] = None

    # What must show: the prompt on its row (any if None), the sum on its
    # row (any if None), the whole screen and the cursor at the prompt and
    # at the key wait, the status, the caller's modes back afterwards, the
    # shell's next line clean.
    prompt_row: Optional[int] = 3
    sum: str = SUM_10
    sum_row: Optional[int] = 6
    whole_screens: bool = False
    status: int = 0
    modes_kept: bool = True
    next_line_clean: bool = True
    # The sum's line as it was after a normal end: nothing of the key was
    # echoed (a shell tells of a stop on that line).
    sum_kept: bool = True
    # At the end: texts on the screen, texts nowhere on it, whole rows
    # absent, rows as given ((row, text) pairs), the screen cleared (row 1
    # no junk) or untouched (the last junk row shown), the number of sums,
    # standard output's file's bytes.
    shown: tuple = ()
    absent: tuple = ()
    absent_rows: tuple = ()
    rows: tuple = ()
    cleared: bool = False
    untouched: bool = False
    sums: Optional[int] = None
    output: Optional[str] = None
    # The terminal type's clear sequence, and its padding NULs at least.
    clear: str = ""
    padding: int = 0

    @property
    def reads_terminal(self):
        return self.stdin_pipe is None and self.stdin_file is None and not self.stdin_closed
