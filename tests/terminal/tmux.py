"""The one tmux client: a control-mode client that every tmux command of a
run goes through, a line each. A client of its own for each command cost a
fork, an exec and a connection every time."""

import os
import select
import subprocess
import time


class TmuxError(Exception):
    pass


def quoted(word):
    """A word for tmux's parser: in single quotes every character stands
    as it is, and a quote is written outside them, escaped."""
    if "\n" in word:
        raise TmuxError(f"a newline in the argument {word!r}")
    return "'" + word.replace("'", "'\\''") + "'"


class Tmux:
    """The server on a socket of its own, and its control client in a
    session of its own, created with no-output: the client is told of no
    pane's output, and no reply waits behind the start of a shell in its
    pane. The panes under test are windows of the session main."""

    def __init__(self, socket, cwd, timeout):
        self.socket = socket
        self.timeout = timeout
        self.buffer = b""
        environment = {k: v for k, v in os.environ.items() if k != "TMUX"}
        # tmux runs a command given as one word through the default
        # shell, which it takes from SHELL (a login that does not allow
        # logins has /usr/sbin/nologin there): every command here is given
        # as words, and the option is set for anything else.
        environment["SHELL"] = "/bin/sh"
        self.client = subprocess.Popen(
            ["tmux", "-L", socket, "-f", "/dev/null", "-C",
             "new-session", "-s", "control", "-f", "no-output", "cat", "-"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=cwd,
            env=environment)
        self.to_tmux = self.client.stdin
        self.from_tmux = self.client.stdout.fileno()
        # Commands once the client has its session: before, a command
        # without a target has no client to act on.
        while not self.line().startswith("%session-changed "):
            pass
        self.command("set-option", "-g", "default-shell", "/bin/sh")
        self.command("set-option", "-g", "default-terminal", "screen")
        self.command("new-session", "-d", "-s", "main", "-x", "80", "-y", "25", "cat", "-")

    def line(self, deadline=None):
        """The next line from the client, waited for until the deadline."""
        if deadline is None:
            deadline = time.monotonic() + self.timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_tmux], [], [], left)[0]:
                raise TmuxError("no reply from tmux's control client")
            chunk = os.read(self.from_tmux, 65536)
            if not chunk:
                raise TmuxError("tmux's control client has ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def command(self, *words):
        """Runs a command; its reply's lines, the text between its %begin
        and its %end. Notifications come only between replies; a reply to
        a command of ours has the flag 1, the session's start has 0."""
        text = " ".join(quoted(w) for w in words)
        self.to_tmux.write(text.encode() + b"\n")
        self.to_tmux.flush()
        deadline = time.monotonic() + self.timeout
        while True:
            line = self.line(deadline)
            if line.startswith("%begin ") and line.endswith(" 1"):
                break
        tag = line[len("%begin "):]
        reply = []
        while True:
            line = self.line(deadline)
            if line == "%end " + tag:
                return reply
            if line == "%error " + tag:
                raise TmuxError(f"tmux {text}: " + "; ".join(reply))
            reply.append(line)

    def close(self):
        """The server told to exit waits for its control client, which the
        end of its input tells to go; if it has not gone a second later it
        is ended."""
        try:
            self.to_tmux.write(b"kill-server\n")
            self.to_tmux.close()
        except OSError:
            pass
        try:
            self.client.wait(1)
        except subprocess.TimeoutExpired:
            self.client.kill()
            self.client.wait()
