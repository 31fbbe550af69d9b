"""Runs its arguments with standard input's open file non-blocking, as a
program that died with it so leaves it; status 90 when the flags were not
as found afterwards."""

import fcntl
import os
import sys

flags = fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK
fcntl.fcntl(0, fcntl.F_SETFL, flags)
child = os.fork()
if child == 0:
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
status = os.waitstatus_to_exitcode(os.waitpid(child, 0)[1])
sys.exit(status if fcntl.fcntl(0, fcntl.F_GETFL) == flags else 90)
