"""The groups of cases, each a table. CTest reads the lines "@group(...)"
and runs each group as a test of its own; those marked wine=True run for
the Windows build under wine too, without their cases marked wine=False.

Under wine the console host draws the console on the terminal itself and
keeps the terminal out of line mode, with its signal keys, for the whole
run; the console's own modes are not the terminal's. Left out there:
Ctrl-Z and Ctrl-\\ at the wait (the host leaves them to the terminal as
signals), signals and stops from outside (wine's to handle), the terminal
types (no terminfo on Windows), and what is typed right after the key (the
host reads the terminal ahead: it is the host's, not the shell's)."""

import signal

from cases import (Bytes, Case, DroppedStop, GapAfter, Keys, Pause, Shown, Signal, StopAndFg,
                   StopAtCount, Text, Waits, background_stop, bytes_sent, output_to_file,
                   paused_output)
from steps import PROMPT, SUM_10

GROUPS = {}


def group(name, wine=False):
    def register(cases):
        GROUPS[name] = (cases, wine)
        return cases
    return register


SUM_7 = "Sum of the series: 0.364239"


@group("keys", wine=True)
def keys(wine):
    # The whole dialogue for the count 10, ended by a key: the screen at
    # each step, the cursor, no echo of the key, status 0, the modes kept,
    # nothing left over.
    def key(name, *at_wait, **fields):
        return Case(name="key at the wait: " + name, whole_screens=True, at_wait=at_wait, **fields)
    cases = [
        key("letter q", Keys("q")),
        key("Enter", Keys("Enter")),
        key("Ctrl-J", Keys("C-j")),
        key("Ctrl-C", Keys("C-c")),
        key("Ctrl-@, a NUL byte", Keys("C-@")),
        key("Ctrl-Z (no suspend)", Keys("C-z"), wine=False),
        key("Ctrl-\\ (no quit)", Keys("C-\\"), wine=False),
        key("Ctrl-S (no flow control)", Keys("C-s")),
        key("lone Esc", Keys("Escape")),
        key("Up", Keys("Up")),
        key("F5", Keys("F5")),
        key("Home", Keys("Home")),
        key("Alt+x", Keys("M-x")),
        key("Alt+Esc", Bytes(b"\x1b\x1b")),
        key("Ctrl+Up, CSI with parameters", Bytes(b"\x1b[1;5A")),
        key("CSI with a parameter and an intermediate byte, ESC [ ? SP A", Bytes(b"\x1b[? A")),
        key("Up in application mode, SS3", Bytes(b"\x1bOA")),
        key("Ctrl+F1, SS3 with a parameter", Bytes(b"\x1bO5P")),
        key("F1 on the Linux console", Bytes(b"\x1b[[A")),
        key("Alt+Up", Bytes(b"\x1b\x1b[A")),
        key("byte 233", Bytes(b"\xe9")),
        key("UTF-8 e-acute, two bytes", Bytes("é".encode())),
        key("UTF-8 euro sign, three bytes", Bytes("€".encode())),
        key("UTF-8 emoji, four bytes", Bytes(b"\xf0\x9f\x98\x80")),
        key("UTF-8 U+0080, the first of two bytes", Bytes(b"\xc2\x80")),
        key("UTF-8 U+07FF, the last of two bytes", Bytes(b"\xdf\xbf")),
        key("UTF-8 U+0800, the first of three bytes", Bytes(b"\xe0\xa0\x80")),
        key("UTF-8 U+FF01, the last lead of three bytes", Bytes(b"\xef\xbc\x81")),
        key("UTF-8 U+10000, the first of four bytes", Bytes(b"\xf0\x90\x80\x80")),
        key("UTF-8 U+10FFFF, the last of four bytes", Bytes(b"\xf4\x8f\xbf\xbf")),
        key("Alt+e-acute, ESC and two UTF-8 bytes", Bytes(b"\x1b\xc3\xa9")),
        key("under sh, Alt+e-acute", Bytes(b"\x1b\xc3\xa9"), shell="sh"),
        key("larger terminal, 132x50: every row cleared", Keys("q"), size=(132, 50)),
    ]
    # What is typed right after the key, in the same burst, is the shell's:
    # the wait takes the key's own bytes and no more, and none after an
    # ordinary key, and the modes are put back without flushing the input.
    def typed_after(name, key):
        return Case(name="key at the wait, the shell's command typed right after it: " + name,
                    at_wait=(Bytes(key),), command_after_key=True, wine=False)
    cases += [
        typed_after("letter q", key=b"q"),
        typed_after("UTF-8 e-acute", key="é".encode()),
        typed_after("UTF-8 U+10000", key=b"\xf0\x90\x80\x80"),
        typed_after("Alt+Ctrl-J, ESC LF", key=b"\x1b\n"),
    ]
    # Ctrl-D while the count is typed, the terminal's end of input (none on
    # Windows): on an empty line it ends the input, no count is read; after
    # 7 it hands over the 7, and a second one then ends the input. Either
    # way the sum follows and the wait waits for a fresh key.
    cases += [
        Case(name="Ctrl-D on an empty count line: the input ends, the sum of none, a key ends the wait",
             count="", count_end=("C-d",), sum="Sum of the series: 0", sum_row=None, wine=False),
        Case(name="7, Ctrl-D, Ctrl-D: the 7, then the input ends, a key ends the wait",
             count="7", count_end=("C-d", "C-d"), sum=SUM_7, sum_row=None, wine=False),
        # A key's sequence over a slow link (ssh with some latency): Esc at
        # the wait, then x 0.15 s later, within the gap of 0.2 s, are one
        # key, Alt-x, and nothing reaches the shell. The pause is the input
        # under test. A busy machine can only make x arrive later than
        # meant, past the gap, never sooner: one try of five that gives one
        # key shows the gap outlasts the pause, and a shorter gap fails
        # every try.
        Case(name="a slow link: Esc, then x 0.15 s later, is one key, Alt-x; the shell's line stays empty",
             at_wait=(Waits("the program does not wait at the key"), Keys("Escape"), Pause(0.15), Keys("x")),
             tries=5, wine=False),
        # Ctrl-C while the count is typed: the program dies of SIGINT at
        # once; on Windows it ends at once with STATUS_CONTROL_C_EXIT, whose
        # low byte a shell sees.
        Case(name=f"Ctrl-C while the count is typed: status {58 if wine else 130}, no label",
             at_count=(Text("1"), Shown(3, PROMPT + " 1", "the typed 1 is not shown"), Keys("C-c")),
             count=None, status=58 if wine else 130, absent=("Sum of the series",)),
    ]
    return cases


@group("type-ahead", wine=True)
def type_ahead(wine):
    def long_line(name, count):
        return Case(name=f"a count line of {name}: wholly the count's, the wait waits for a key",
                    count=count, sum=SUM_7, sum_row=None,
                    at_wait=(Waits("the count's line ended the wait"), Keys("q")),
                    absent_rows=("LEAKED",), wine=False)
    return [
        # The count, Enter and the key go to the terminal in one write, so
        # the key is queued before the program has read the count: a mode
        # change that flushed the input would lose it.
        Case(name="a key typed ahead with the count ends the wait", at_count=(Bytes(b"10\rq"),), count=None),
        # Bursts typed at the shell's prompt, the program's command line
        # first. bash's line editor holds the terminal out of line mode (no
        # ICRNL) until it has read the first Enter, so "10\r5" waits in the
        # terminal's queue as raw bytes, with no line end the kernel knows
        # of: the count is the line up to the CR, and the 5 is the key. The
        # typed count was never echoed, so the label stands two rows under
        # the prompt's.
        Case(name="under bash: program, Enter, 10, Enter, 5 typed in one burst: 10 terms, 5 is the key",
             typed_with_line=b"10\r5", at_wait=(), shown=(SUM_10,)),
        # The same, then the shell's command: it is the shell's once the
        # program ends, so what the program does not use stays in the
        # queue. Under wine the console host reads the terminal ahead
        # itself.
        Case(name="under bash: program, Enter, 10, Enter, 5 and the shell's command in one burst: "
                  "the command is the shell's",
             typed_with_line=b"10\r5", at_wait=(), command_after_key=True, shown=(SUM_10,), wine=False),
        # A count line of 512 bytes ended by CR LF: the CR ends the
        # program's 512-byte read and the LF begins the next. The two are
        # one line end, so the LF is no key, and the wait goes on until one
        # comes.
        Case(name="under bash: a 512-byte count line and CR LF typed in one burst: the LF is no key",
             typed_with_line=b"7" + b" " * 510 + b"\r\n",
             at_wait=(Waits("the LF of the count line's CR LF ended the wait"), Keys("q")),
             shown=(SUM_7,), wine=False),
        # Three runs in a loop, their counts and keys typed at the first
        # prompt in one burst: each run takes its own, so the loop ends.
        Case(name="three runs in a loop, 10 Enter q 20 Enter q 30 Enter q typed at once: each run takes its own",
             runs=3, term="dumb", prompt_row=None, at_count=(Bytes(b"10\rq20\rq30\rq"),), count=None,
             sums=3, wine=False),
        # A count's line longer than cin's 512 bytes is wholly the count's:
        # the wait waits for a fresh key, asleep with every byte typed
        # taken, and nothing of the line reaches the shell.
        long_line("7 and 520 blanks", count="7" + " " * 520),
        long_line("7, 511 blanks and a command", count="7" + " " * 511 + "Xecho LEAKED"),
    ]


ENDING_SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
                  signal.SIGUSR2, signal.SIGALRM, signal.SIGPIPE, signal.SIGABRT, signal.SIGSEGV,
                  signal.SIGBUS, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ,
                  signal.SIGSYS, signal.SIGTRAP, signal.SIGRTMIN + 3, signal.SIGRTMAX]


def signal_name(sig):
    if sig == signal.SIGRTMAX:
        return "SIGRTMAX"
    if sig > signal.SIGRTMIN:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"
    return signal.Signals(sig).name


@group("signals")
def signals(wine):
    cases = []
    for shell in ("sh", "bash"):
        # A signal from outside that ends the program at the key wait: it
        # ends by that signal (the status is the signal's), and the modes
        # are put back before, also under sh, which puts back nothing
        # itself.
        cases += [
            Case(name=f"under {shell}: {signal_name(sig)} at the key wait ends the program by it, modes put back",
                 shell=shell, at_wait=(Signal(sig),), status=128 + sig)
            for sig in ENDING_SIGNALS
        ]
        # A signal the program was started with ignored (nohup's SIGHUP,
        # trap ''): sent at the key wait it changes nothing, and the key
        # still ends the wait.
        cases += [
            Case(name=f"under {shell}: {signal_name(sig)} ignored from the start, sent at the key wait: no effect",
                 shell=shell, ignored=sig, at_wait=(Signal(sig), Keys("q")))
            for sig in (signal.SIGHUP, signal.SIGUSR1)
        ]
        # A supervisor's SIGSTOP, then a signal that ends the program, then
        # SIGCONT: the signal waits while the program is stopped and ends it
        # once it goes on, by that signal and with the caller's modes back,
        # although the continue would set the stage's modes again. At the
        # key wait, and while the count is typed under the caller's -icrnl,
        # which the count's line modes change. The shell sees no stop: its
        # job never stops.
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
            sent = (Signal(signal.SIGSTOP), Signal(sig), Signal(signal.SIGCONT))
            name = f"SIGSTOP at the %s, {signal_name(sig)}, SIGCONT: ended by it, the caller's modes put back"
            cases += [
                Case(name=f"under {shell}: " + name % "key wait", shell=shell, at_wait=sent, status=128 + sig),
                Case(name=f"under {shell}: " + name % "count", shell=shell, modes=("-icrnl",),
                     at_count=sent, count=None, status=128 + sig),
            ]
    # A stop from outside at the key wait: while stopped, the modes are as
    # they were before, and after fg the wait goes on in its own modes, so
    # one key without Enter ends it. The program stops first, then the
    # script that ran it, so the shell sees its job stop as it would for
    # the program alone. A second stop puts the modes back as the first
    # did; a signal that ends the program after fg puts back the caller's
    # modes, not the wait's. SIGSTOP, which nothing catches, then fg under
    # bash, which puts back its own modes when a job stops: continued in
    # front, the program sets the wait's modes again.
    # (The shell tells of the stop on the sum's line.)
    def stop(name, shell, **fields):
        return Case(name=f"under {shell}: {name}", shell=shell, sum_kept=False, **fields)
    for shell in ("sh", "bash"):
        cases += [
            stop("SIGTSTP at the key wait, then fg: modes put back while stopped, the wait goes on", shell,
                 at_wait=(StopAndFg(signal.SIGTSTP), Keys("q"))),
            stop("SIGTTIN at the key wait, then fg: modes put back while stopped, the wait goes on", shell,
                 at_wait=(StopAndFg(signal.SIGTTIN), Keys("q"))),
            stop("SIGTTOU at the key wait, then fg: modes put back while stopped, the wait goes on", shell,
                 at_wait=(StopAndFg(signal.SIGTTOU), Keys("q"))),
            stop("SIGTSTP, fg, SIGTSTP, fg: modes put back at each stop, a key ends the wait", shell,
                 at_wait=(StopAndFg(signal.SIGTSTP), StopAndFg(signal.SIGTSTP), Keys("q"))),
            stop("SIGTSTP, fg, then SIGTERM: the caller's modes put back", shell,
                 at_wait=(StopAndFg(signal.SIGTSTP), Signal(signal.SIGTERM)), status=128 + signal.SIGTERM),
        ]
    cases.append(stop("SIGSTOP at the key wait, then fg: the wait goes on in its own modes", "bash",
                      at_wait=(StopAndFg(signal.SIGSTOP), Keys("q"))))
    cases += [
        # Under a shell without job control (as the command of a tmux pane,
        # of ssh, of setsid) the program's process group is orphaned, and
        # the kernel drops a stop from the terminal's keys or from kill: the
        # wait goes on at once, in its own modes, one key ends it and is not
        # echoed. (Such a shell starts its jobs with SIGTTIN and SIGTTOU
        # ignored, which they stay.)
        Case(name="under sh without job control: SIGTSTP at the key wait is dropped, "
                  "the wait goes on in its own modes",
             shell="sh +m", at_wait=(DroppedStop(), Keys("q"))),
        # Started in the background from bash: the screen in front is not
        # wiped. With the terminal as its input the program stops before the
        # clear; after fg it clears and the dialogue runs as usual.
        Case(name="under bash: started with &, the terminal its input: stops before the clear, "
                  "after fg the dialogue", flow=background_stop),
        # With its input and output elsewhere it runs to the end and leaves
        # the screen alone.
        Case(name="under bash: started with &, input and output files: runs to the end, the screen untouched",
             background=True, stdin_file="10\n", stdout_file=True, modes_kept=False, next_line_clean=False,
             untouched=True, output=f"\r\n\r\n{PROMPT} \r\n\r\n{SUM_10}"),
    ]
    return cases


@group("redirections", wine=True)
def redirections(wine):
    prompt_bytes = f"\r\n\r\n{PROMPT} "
    return [
        # Standard output to a file: the screen is cleared all the same, the
        # prompt is in the file before the count is read, the label and the
        # sum only after the key. After a stop while the count is typed, and
        # fg, nothing is written again: the file is as without the stop.
        Case(name="standard output to a file: screen cleared, exact bytes in the file",
             flow=output_to_file, stdout_file=True, output=f"{prompt_bytes}\r\n\r\n{SUM_10}"),
        Case(name="standard output to a file, a stop (Ctrl-Z) while the count is typed, fg: "
                  "screen cleared, exact bytes in the file",
             flow=output_to_file, stdout_file=True, at_count=(Keys("C-z"),),
             output=f"{prompt_bytes}\r\n\r\n{SUM_10}", wine=False),
        # Standard input from a pipe: the count comes from it, and the wait
        # ends at the end of the input without a key.
        Case(name="standard input from a pipe: the wait ends at the end of input",
             stdin_pipe="10\n", shown=(SUM_10,)),
        # The terminal as standard input through a description left
        # non-blocking (by a program that died with it so): the count typed
        # later is used, the key ends the wait, a lone Esc after its gap
        # too, and the flags stay as found (the wrapper's status 90
        # otherwise).
        Case(name="standard input a non-blocking terminal: the count and the key (q) are waited for",
             nonblocking_stdin=True, at_wait=(Keys("q"),), wine=False),
        Case(name="standard input a non-blocking terminal: the count and the key (Escape) are waited for",
             nonblocking_stdin=True, at_wait=(Keys("Escape"),), wine=False),
        # The same with a lone first byte of a four-byte UTF-8 character as
        # the key: the gap after it ends the wait, and a read that finds
        # nothing within the gap gives no byte, so a command typed next is
        # the shell's, whole.
        Case(name="standard input a non-blocking terminal: a lone UTF-8 lead byte is the key, "
                  "the command typed next the shell's",
             nonblocking_stdin=True, at_wait=(GapAfter(b"\xf0"),), command_after_key=True, wine=False),
        # Standard input closed at a terminal: the terminal that the clear
        # opens takes descriptor 0 for a while, and the screen is cleared
        # all the same; then the count's read fails: the sum of no term, the
        # read error line, status 1, and no key waited for.
        Case(name="standard input closed at a terminal: screen cleared, the read error, status 1",
             stdin_closed=True, status=1, cleared=True, rows=((3, PROMPT),),
             shown=("Sum of the series: 0series: read error: Bad file descriptor",), wine=False),
        # The overflow stop at a terminal. A typed line holds at most 4,095
        # characters, so the 5,000 nines come from a file; the screen is the
        # terminal all the same: the message shows, no label, status 3,
        # modes kept.
        Case(name="the overflow stop at a terminal: message, status 3, modes kept",
             stdin_file="9" * 5000 + "\n", status=3,
             shown=("Floating point error: Overflow.", "Abnormal program termination"),
             absent=("Sum of the series",)),
    ]


@group("terminal-types")
def terminal_types(wine):
    # The clear capability of the terminal type and nothing else of the
    # program's own reaches the terminal. Where nothing clears the screen
    # the junk stays. vt100's clear asks for 50 ms of padding, at 115200
    # baud (10 bits a character) 576 NULs at least, more than the sequence
    # was once allowed.
    def terminal(name, shell="bash", **fields):
        return Case(name=f"terminal type: {name}, under {shell}", flow=bytes_sent, shell=shell, **fields)
    return [
        terminal("TERM=screen", term="screen", clear="\x1b[H\x1b[J"),
        terminal("TERM=xterm", term="xterm", clear="\x1b[H\x1b[2J"),
        terminal("TERM=vt100 at 115200 baud", term="vt100", modes=("115200",), line_speed=115200,
                 clear="\x1b[H\x1b[J", padding=576),
        terminal("TERM=vt100 at 115200 baud", shell="sh", term="vt100", modes=("115200",),
                 line_speed=115200, clear="\x1b[H\x1b[J", padding=576),
        terminal("TERM=dumb", term="dumb"),
        terminal("TERM unknown", term="no-such-terminal"),
        terminal("TERM unset", no_term=True),
        terminal("no controlling terminal", no_controlling_terminal=True),
    ]


@group("modes")
def modes(wine):
    # Modes a caller left on the terminal. The count's line is read in
    # line mode with Enter ending it whatever they are, keys typed from
    # then on are not shown, and the caller's modes are back byte for byte
    # at the end. Under bash, which hands its jobs the modes it found
    # before its prompt.
    left = "left by the caller: "

    # A line without IUTF8 (GNU screen's, a fresh pty): the locale's
    # character set tells whether a byte from 0xC2 on leads a character of
    # more bytes. Where the keyboard's is Latin-1, e-acute is the lone byte
    # E9, a lead of three: the next byte, no continuation, ends the key,
    # taken with it (here a blank), and the command after it is the
    # shell's.
    def without_iutf8(name, locale, key):
        return Case(name=left + f"-iutf8, {name}, the shell's command right after the key",
                    modes=("-iutf8",), locale=locale, at_wait=(Bytes(key),), command_after_key=True)

    # A stop while the count is typed, from the keyboard (Ctrl-Z) or from
    # outside: the caller's modes are back while the program is stopped
    # (seen before the shell takes the terminal, when the script that ran
    # it is stopped too), and after fg the prompt shows again on a fresh
    # line, the cursor after it, and Enter ends the count's line again.
    def stop_at_count(how, by_keyboard):
        return Case(name=left + f"-icrnl, a stop ({how}) while the count is typed, fg: "
                                "the caller's modes while stopped, then the count",
                    modes=("-icrnl",), at_count=(StopAtCount(by_keyboard=by_keyboard),), sum_row=None)
    return [
        Case(name=left + "-icanon min 0", modes=("-icanon", "min", "0")),
        Case(name=left + "-icanon min 0 time 1", modes=("-icanon", "min", "0", "time", "1")),
        Case(name=left + "-icrnl, Enter sends CR", modes=("-icrnl",)),
        Case(name=left + "-echo, the count shows as it is typed", modes=("-echo",)),
        Case(name=left + "-icanon min 0, then Ctrl-D ends the input", modes=("-icanon", "min", "0"),
             count="", count_end=("C-d",), sum="Sum of the series: 0", sum_row=5),
        Case(name=left + "as the shell leaves them, Ctrl-D ends the input",
             count="", count_end=("C-d",), sum="Sum of the series: 0", sum_row=5),
        without_iutf8("UTF-8 locale, e-acute", locale="C.UTF-8", key="é".encode()),
        without_iutf8("UTF-8 locale, euro sign", locale="C.UTF-8", key="€".encode()),
        without_iutf8("UTF-8 locale, a Latin-1 e-acute and a blank", locale="C.UTF-8", key=b"\xe9 "),
        without_iutf8("ASCII locale, byte 233 is one key", locale="C", key=b"\xe9"),
        # Under stty -icanon, the count, the key and the shell's command in
        # one burst: the command is the shell's.
        Case(name=left + "-icanon, then 10 Enter q and the shell's command in one burst",
             modes=("-icanon",), at_count=(Bytes(b"10\rq"),), count=None, command_after_key=True),
        stop_at_count("keyboard", by_keyboard=True),
        stop_at_count("kill", by_keyboard=False),
        # Output paused with Ctrl-S before the count's Enter, on a terminal
        # whose one open file a wrapper left non-blocking (standard output
        # with it): the sum waits for Ctrl-Q, which is no key, and then the
        # wait for one. The program waits, all typed taken, before each
        # check.
        Case(name="non-blocking terminal, output paused with Ctrl-S: the sum after Ctrl-Q, then the wait",
             flow=paused_output, modes=("ixon", "-ixany"), nonblocking=True, absent=("write error",)),
        # A key typed while the sum cannot be written yet (output paused)
        # is the key wait's already: not shown, and it ends the wait once
        # the sum is out.
        Case(name="a key typed once the count is read, before the sum is out: not shown, it ends the wait",
             flow=paused_output, key_while_paused="x", rows=((4, ""), (5, ""), (6, SUM_10))),
    ]
