#!/usr/bin/env bash
# Runs COMMAND with a pseudo-terminal of its own (made by script, from
# util-linux) as standard input and controlling terminal, so that wine makes
# a console of it even where CI has no terminal. Standard output and error
# stay what they were, the exit status passes through; what is drawn on the
# terminal is dropped.
#
# Usage: in_terminal.sh COMMAND [ARGUMENT...]
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi
# script's own input is a pipe that never ends and never has data: at the
# end of its input script would type an end-of-file character into the
# terminal, which a console in raw mode takes as a key.
fifo=$(mktemp -u "${TMPDIR:-/tmp}/in_terminal.XXXXXX")
mkfifo "$fifo"
exec 5<>"$fifo"
rm -f "$fifo"
exec 3>&1 4>&2
exec script --quiet --return --command "exec $(printf '%q ' "$@") >&3 2>&4 3>&- 4>&-" /dev/null \
    <&5 5<&- >/dev/null
