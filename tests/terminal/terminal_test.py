"""The program in a real terminal. Each case runs it in a fresh tmux pane
under an interactive shell, types into it with send-keys and reads the
screen back with capture-pane, polling for every state it waits for.

Needs Python 3.10 or later, tmux, stty (coreutils), setsid (util-linux)
and the /proc of Linux.

Usage: terminal_test.py [--wine] [--keep-going] --group NAME PROGRAM
       terminal_test.py --groups [--wine]

--group NAME: the cases of that group (groups.py); CTest runs the groups
side by side, each its own test. A group that runs no case fails. --groups
lists the groups (for the Windows build: those that hold under wine).

The run stops at its first failed case, so a fault shows in seconds
rather than in every case's timeouts; --keep-going runs every case.

--wine: PROGRAM starts a Windows build under wine (groups.py says what is
left out there)."""

import argparse
import os
import random
import shutil
import sys
import tempfile
import time

import groups
import processes
import steps
from steps import Pane, Stop
from tmux import Tmux, TmuxError


class Run:
    """What the cases of a run share: the tmux server and its client, the
    run's directory, the program."""

    def __init__(self, program, wine):
        self.wine = wine
        self.python = sys.executable
        self.case_number = 0
        self.tmux = None
        self.work = tempfile.mkdtemp(prefix="series-terminal.")
        # The program through a script that notes its pid in the case's
        # directory, the run script's working directory.
        with open(os.path.join(self.work, "series"), "w") as f:
            f.write(f"#!/bin/sh\necho $$ > pid\nexec {steps.q(program)} \"$@\"\n")
        os.chmod(os.path.join(self.work, "series"), 0o700)
        # The panes' environment: no locale but the one a case names; a
        # sanitizer build reports into files rather than into the pane,
        # where the report would scroll the screen and be lost with the
        # pane, and any report fails the case that produced it.
        for name in list(os.environ):
            if name == "LANG" or name == "LANGUAGE" or name.startswith("LC_"):
                del os.environ[name]
        for name, more in (("ASAN_OPTIONS", ""), ("UBSAN_OPTIONS", "print_stacktrace=1:")):
            old = os.environ.get(name)
            os.environ[name] = (old + ":" if old else "") + more + "log_path=" + os.path.join(self.work, "sanitizer")
        processes.become_subreaper()
        socket = f"series-terminal-{os.getpid()}-{random.randrange(1 << 30)}"
        self.tmux = Tmux(socket, self.work, steps.TIMEOUT)

    def close(self):
        if self.tmux:
            self.tmux.close()
        # The server and whatever else left its parent here are this
        # process's children: reaped once they end.
        try:
            while os.waitpid(-1, os.WNOHANG)[0]:
                pass
        except ChildProcessError:
            pass
        shutil.rmtree(self.work, ignore_errors=True)


def run_case(run, case):
    """The case's errors, those of its last try."""
    for _ in range(case.tries):
        pane = None
        errors = []
        try:
            pane = Pane(run, case.shell, case.size)
            pane.open()
            case.flow(pane, case)
        except Stop:
            pass
        except (TmuxError, processes.AccessError, OSError) as error:
            (pane.errors if pane else errors).append(f"{type(error).__name__}: {error}")
        finally:
            if pane:
                pane.sanitizer_reports()
                errors = pane.errors + errors
                screen = pane.show() if errors else ""
                pane.close()
        if not errors:
            return [], ""
    return errors, screen


def main():
    parser = argparse.ArgumentParser(description="The program in a real terminal, through tmux.")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--keep-going", action="store_true")
    parser.add_argument("--group")
    parser.add_argument("--groups", action="store_true")
    parser.add_argument("program", nargs="?")
    args = parser.parse_args()
    if args.groups:
        print("\n".join(name for name, (_, on_wine) in groups.GROUPS.items() if on_wine or not args.wine))
        return 0
    if not args.group or not args.program:
        parser.error("--group NAME and PROGRAM are needed")
    if args.group not in groups.GROUPS:
        print(f"no such group: {args.group}", file=sys.stderr)
        return 2
    if not shutil.which("tmux"):
        print("tmux is needed (Debian package tmux)", file=sys.stderr)
        return 1
    make_cases, on_wine = groups.GROUPS[args.group]
    cases = [c for c in make_cases(args.wine) if c.wine or not args.wine] if on_wine or not args.wine else []
    program = os.path.abspath(args.program)
    passed = failed = 0
    run = None
    try:
        run = Run(program, args.wine)
        steps.self_check(run)
        for case in cases:
            started = time.monotonic()
            errors, screen = run_case(run, case)
            took = f"({time.monotonic() - started:.1f} s)"
            if errors:
                failed += 1
                print(f"FAIL {case.name} {took}")
                for e in errors:
                    print("       " + e.replace("\n", "\n       "))
                print(screen, file=sys.stderr)
                sys.stderr.flush()
                if not args.keep_going:
                    print(f"stopped at the first failed case; {passed} passed")
                    return 1
            else:
                passed += 1
                print(f"ok   {case.name} {took}")
            sys.stdout.flush()
    except TmuxError as error:
        print(f"tmux: {error}", file=sys.stderr)
        return 1
    finally:
        if run:
            run.close()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
