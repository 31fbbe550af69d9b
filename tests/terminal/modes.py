"""The terminal's modes, read in this process through termios on the
pane's terminal (a process for each check cost more than the check), and
as stty -g writes them in the pane."""

import os
import termios
from dataclasses import dataclass


@dataclass(frozen=True)
class Modes:
    iflag: int
    oflag: int
    cflag: int
    lflag: int
    cc: tuple
    speed: int = 0

    @classmethod
    def from_stty(cls, text):
        """stty -g: the four flags and every control character, in hex."""
        words = text.strip().split(":")
        numbers = [int(w, 16) for w in words]
        return cls(*numbers[:4], tuple(numbers[4:]))

    def same_as(self, other):
        return (self.iflag, self.oflag, self.cflag, self.lflag, self.cc) == \
            (other.iflag, other.oflag, other.cflag, other.lflag, other.cc)

    icanon = property(lambda self: bool(self.lflag & termios.ICANON))
    isig = property(lambda self: bool(self.lflag & termios.ISIG))
    echo = property(lambda self: bool(self.lflag & termios.ECHO))
    icrnl = property(lambda self: bool(self.iflag & termios.ICRNL))
    igncr = property(lambda self: bool(self.iflag & termios.IGNCR))

    @property
    def line_mode_keeps_cr(self):
        """Line mode where CR stays a character of the line: Ctrl-J ends it."""
        return self.icanon and (not self.icrnl or self.igncr)

    def __str__(self):
        return ":".join(f"{n:x}" for n in (self.iflag, self.oflag, self.cflag, self.lflag) + self.cc)


class TerminalModes:
    """The modes of one terminal, opened once, without becoming its
    controlling process."""

    def __init__(self, tty):
        self.fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)

    def now(self):
        iflag, oflag, cflag, lflag, _, ospeed, cc = termios.tcgetattr(self.fd)
        # VMIN and VTIME come as numbers out of line mode, as bytes in it.
        return Modes(iflag, oflag, cflag, lflag,
                     tuple(c if isinstance(c, int) else ord(c) for c in cc), ospeed)

    def close(self):
        os.close(self.fd)
