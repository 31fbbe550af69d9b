"""The self-check's processes, on the terminal of a pane of their own: one
blocked in a read, one in a poll and one in a select of it, through the C
library's calls (those the program and the shell make), and this one
waiting for them. Their pids and calls go to the file named, whole once
written."""

import os
import select
import sys


def poll():
    p = select.poll()
    p.register(0, select.POLLIN)
    p.poll()


calls = [("read()", lambda: os.read(0, 1)), ("poll()", poll),
         ("select()", lambda: select.select([0], [], []))]
lines = []
for name, call in calls:
    pid = os.fork()
    if pid == 0:
        call()
        os._exit(0)
    lines.append(f"{pid} {name}")
lines.append(f"{os.getpid()} wait()")
with open(sys.argv[1] + ".new", "w") as f:
    f.write("\n".join(lines))
os.rename(sys.argv[1] + ".new", sys.argv[1])
os.waitpid(-1, 0)
