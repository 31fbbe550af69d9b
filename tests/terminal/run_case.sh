#!/bin/sh
# What the pane's shell runs for a case, as its job: junk on every row
# first, so a cleared screen shows; the terminal's modes before and after;
# a marker before the run for the byte stream that pipe-pane records; the
# exit status on the screen and in a file. The command runs in the case's
# directory, its pid and the job's in files there.
#
# Usage: run_case.sh DIR COMMAND [wine]
cd "$1" || exit 1
echo $$ > job
# SIGQUIT's default action would dump core.
ulimit -c 0
# A handler, not an ignored signal: the program still gets SIGINT's
# default action, and this script lives on to report its status.
trap : INT
i=1
while [ $i -le 60 ]; do
    printf 'junk %02d ##################################################\n' $i
    i=$((i + 1))
done
stty -g > modes-before
printf '<<begin>>'
eval "$2"
status=$?
# Under wine the console host, a process of its own, gives the terminal
# its modes back after the program has ended, later still on a busy
# machine: the modes are judged once they are back, or after 5 s.
if [ "${3-}" = wine ]; then
    i=0
    while [ $i -lt 50 ] && [ "$(stty -g)" != "$(cat modes-before)" ]; do
        sleep 0.1
        i=$((i + 1))
    done
fi
stty -g > modes-after
printf '\n<<status=%s>>\n' "$status"
echo "$status" > status
