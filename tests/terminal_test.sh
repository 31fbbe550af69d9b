#!/usr/bin/env bash
# The program in a real terminal. Each case runs it in a fresh tmux pane
# under an interactive shell, types into it with send-keys and reads the
# screen back with capture-pane, polling for every state it waits for. A
# line is typed only once its reader sleeps in its read and nothing else
# in the pane runs (seen in /proc), so it arrives under modes known then.
# Cases are rows of tables run by the steps below (open_pane, at_prompt,
# to_key_wait, act, at_end), or short chains of the same steps.
#
# Needs tmux (Debian package tmux), stty (coreutils), setsid (util-linux),
# perl and the /proc of Linux.
#
# Usage: terminal_test.sh [--wine] [--keep-going] [--group NAME] PROGRAM
#
# --group NAME: only the cases of that group, the function group_NAME that
# the line "#@group NAME" names; CTest reads those lines and runs the
# groups side by side, each its own test. A group that runs no case fails.
#
# The run stops at its first failed case, so a fault shows in seconds
# rather than in every case's timeouts; --keep-going runs every case.
#
# --wine: PROGRAM starts a Windows build under wine, whose console host
# draws the console on the terminal itself and keeps the terminal out of
# line mode, with its signal keys, for the whole run; the console's own
# modes are not the terminal's. Left out then: Ctrl-Z and Ctrl-\ at the
# wait (the host leaves them to the terminal as signals), signals and stops
# from outside (wine's to handle), the terminal types (no terminfo on
# Windows), and what is typed right after the key (the host reads the
# terminal ahead: it is the host's, not the shell's).
set -u

wine=false
keep_going=false
group=
while [ $# -gt 1 ]; do
    case $1 in
    --wine) wine=true; shift ;;
    --keep-going) keep_going=true; shift ;;
    --group) group=$2; shift 2 ;;
    *) break ;;
    esac
done
if [ $# -ne 1 ]; then
    echo "usage: $0 [--wine] [--keep-going] [--group NAME] PROGRAM" >&2
    exit 2
fi
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is needed (Debian package tmux)" >&2
    exit 1
fi

# Generous: CI machines may be slow, and a sanitizer build slower still.
timeout_s=10

unset TMUX
socket="series-terminal-$$-$RANDOM"
work=$(mktemp -d "${TMPDIR:-/tmp}/series-terminal.XXXXXX") || exit 1
# A pipe that never has data: a read with a timeout on it pauses without
# the fork and exec of sleep, in every poll.
mkfifo "$work/pause" && exec {pause}<> "$work/pause" || exit 1

# A sanitizer build reports into files rather than into the pane, where the
# report would scroll the screen and be lost with the pane; any report fails
# the case that produced it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$work/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:log_path=$work/sanitizer"
# A server told to exit waits for its control client to go, which now and
# then stays: the end of its input tells it to go, and if it has not gone
# a second later it is ended.
cleanup() {
    local i client=${tmux_control_PID-}
    if [ -n "$client" ]; then
        exec {to_tmux}>&-
        [ -z "${tmux_control[1]-}" ] || exec {tmux_control[1]}>&-
        for ((i = 0; i < 20; i++)); do
            kill -0 "$client" 2>/dev/null || break
            read -r -t 0.05 -u "$pause" _
        done
        kill "$client" 2>/dev/null
    fi
    [ -z "${modes_reader-}" ] || kill "$modes_reader" 2>/dev/null
    tmux -L "$socket" -f /dev/null kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The pane's shell runs each program through this script: junk on every row
# first, so a cleared screen shows; the terminal's modes before and after;
# a marker before the run for the byte stream that pipe-pane records; the
# exit status in a file. The script is what the pane's shell runs as its
# job; its pid is in dir/job.
cat > "$work/run" <<'EOF'
#!/usr/bin/env bash
dir=$1
echo $$ > "$dir/job"
# SIGQUIT's default action would dump core.
ulimit -c 0
# A handler, not an ignored signal: the program still gets SIGINT's default
# action, and this script lives on to report its status.
trap : INT
for ((i = 1; i <= 60; i++)); do
    printf 'junk %02d ##################################################\n' "$i"
done
stty -g > "$dir/modes-before"
printf '<<begin>>'
eval "$2"
status=$?
# Under wine the console host, a process of its own, gives the terminal its
# modes back after the program has ended, later still on a busy machine:
# the modes are judged once they are back, or after 5 s.
if [ -e "${0%/*}/wine" ]; then
    for i in $(seq 1 50); do
        [ "$(stty -g)" = "$(< "$dir/modes-before")" ] && break
        sleep 0.1
    done
fi
stty -g > "$dir/modes-after"
printf '\n<<status=%s>>\n' "$status"
echo "$status" > "$dir/status"
EOF
chmod +x "$work/run"
! $wine || : > "$work/wine"

if ! tmux -L "$socket" -f /dev/null new-session -d -s main -x 80 -y 25 \; set-option -g default-terminal screen; then
    echo "cannot start tmux" >&2
    exit 1
fi

# Every tmux command goes through one client in control mode, a line each,
# its reply the lines between its %begin and its %end (%error when it
# failed); notifications come only between replies. A client of its own
# for each command cost a fork, an exec and a connection every time, most
# of the run's processor time. The client has a session of its own, so it
# is told of no output from the panes under test, which are in main.
coproc tmux_control { exec tmux -L "$socket" -f /dev/null -C new-session -s control 'exec cat'; }
# Copies, for bash closes a coprocess's own descriptors in a pipeline's
# subshells.
exec {to_tmux}>&"${tmux_control[1]}" {from_tmux}<&"${tmux_control[0]}"
# tmux_command COMMAND [ARGUMENT...]: the reply's lines in tm_out; false
# when the command failed (the message on standard error) or no reply came.
tmux_command() {
    local arg line command="" begin
    # Each argument in single quotes, where tmux's parser takes every
    # character as it is; a newline would end the command.
    for arg; do
        if [[ $arg == *$'\n'* ]]; then
            echo "tmux_command: a newline in the argument '$arg'" >&2
            return 1
        fi
        command+=" '${arg//\'/\'\\\'\'}'"
    done
    tm_out=()
    printf '%s\n' "$command" >&"$to_tmux" || return 1
    # Our commands' replies have the flag 1, the session's start has 0.
    while IFS= read -r -t "$timeout_s" line; do
        [[ $line != %begin\ *\ 1 ]] || break
    done <&"$from_tmux"
    begin=${line#%begin }
    [ "$begin" != "$line" ] || { echo "tmux_command: no reply to$command" >&2; return 1; }
    # The reply, written whole once the command has run, is read with no
    # timeout: read -t waits in a select for every byte.
    while IFS= read -r line; do
        case $line in
        "%end $begin") return 0 ;;
        "%error $begin")
            printf '%s\n' "${tm_out[@]}" >&2
            return 1
            ;;
        esac
        tm_out+=("$line")
    done <&"$from_tmux"
    echo "tmux_command: no end of the reply to$command" >&2
    return 1
}
# The same, the reply's lines on standard output.
tm() { tmux_command "$@" && { [ ${#tm_out[@]} -eq 0 ] || printf '%s\n' "${tm_out[@]}"; }; }
# Commands once the client has its session: before, a command without a
# target has no client to act on.
while IFS= read -r -t "$timeout_s" line && [[ $line != %session-changed\ * ]]; do :; done <&"$from_tmux"
tm refresh-client -f no-output || { echo "cannot start tmux's control client" >&2; exit 1; }

passed=0
failed=0
case_errors=()
case_number=0

fail() { case_errors+=("$*"); }

# Polls until the command succeeds; false after the timeout. A wait that
# began while the case's run was on gives up 2 s after the run has ended:
# the run shows nothing after its exit line, and a program that died early
# fails its case at once instead of after every wait's timeout.
# The pause between polls, 50 ms at first, grows by an eighth of the time
# already waited, to 250 ms at most: a slow machine's long waits (the
# program's start under a sanitizer or wine) poll less often, and each
# wait's end is seen at most an eighth of its length late.
wait_until() {
    local deadline=$((SECONDS + timeout_s)) running=false waited=0 pause_ms pause_s
    [ -z "${dir-}" ] || [ -s "$dir/status" ] || running=true
    while ! "$@"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            return 1
        fi
        if $running && [ -s "$dir/status" ]; then
            running=false
            [ "$deadline" -le $((SECONDS + 2)) ] || deadline=$((SECONDS + 2))
        fi
        pause_ms=$((50 + waited / 8))
        [ "$pause_ms" -le 250 ] || pause_ms=250
        waited=$((waited + pause_ms))
        printf -v pause_s '0.%03d' "$pause_ms"
        read -r -t "$pause_s" -u "$pause" _
    done
    # Not the status of the loop, which is the timed-out read's.
    return 0
}

# --- who reads the terminal -----------------------------------------------

# The pane's processes, its shell and all it started, are still: each one
# stopped, ended, waiting for a child, or asleep waiting for input (a
# terminal read, or the poll of bash's line editor) with no signal pending;
# and one at least waits for input, its pid then in reader. Nothing can
# change the terminal's modes before what is typed next arrives, so it
# arrives under the modes that stty shows now.
pane_still() {
    local pid stat wchan key value pending blocked proc_status field
    reader=
    pane_pids
    for pid in "${pids[@]}"; do
        read -r stat 2>/dev/null < "/proc/$pid/stat" || continue
        stat=${stat##*) }
        case ${stat%% *} in
        T | t | Z | X) continue ;;
        S) ;;
        *) return 1 ;;
        esac
        # A blocked signal waits (bash blocks SIGCHLD while it waits for a
        # job), so only one that is not blocked counts.
        # The file read whole: read line by line, each line's seek back
        # had the kernel make it anew.
        pending=0 blocked=0
        { proc_status=$(< "/proc/$pid/status"); } 2>/dev/null
        for key in SigPnd ShdPnd SigBlk; do
            field=$'\n'"$key:"'[[:blank:]]*([0-9a-f]+)'
            [[ $proc_status =~ $field ]] || continue
            value=0x${BASH_REMATCH[1]}
            if [ "$key" = SigBlk ]; then
                blocked=$value
            else
                pending=$((pending | value))
            fi
        done
        [ $((pending & ~blocked)) -eq 0 ] || return 1
        wchan=
        read -r wchan 2>/dev/null < "/proc/$pid/wchan"
        case $wchan in
        do_wait) ;;
        wait_woken | n_tty_read | poll_schedule_timeout* | do_select) reader=$pid ;;
        *) return 1 ;;
        esac
    done
    # And none started another meanwhile.
    local seen="${pids[*]}"
    pane_pids
    [ -n "$reader" ] && [ "${pids[*]}" = "$seen" ]
}
# The pane's processes: pids, the shell's and those of all it started.
pane_pids() {
    local -a children
    local i
    pids=("$shell_pid")
    for ((i = 0; i < ${#pids[@]}; i++)); do
        children=()
        read -r -a children 2>/dev/null < "/proc/${pids[i]}/task/${pids[i]}/children"
        pids+=("${children[@]}")
    done
}
# The same, each as "pid state wchan command", for a failure.
pane_processes() {
    local pid stat wchan
    pane_pids
    for pid in "${pids[@]}"; do
        read -r stat 2>/dev/null < "/proc/$pid/stat" || continue
        stat=${stat##*) }
        wchan=
        read -r wchan 2>/dev/null < "/proc/$pid/wchan"
        printf '\n    %s %s %s %s' "$pid" "${stat%% *}" "$wchan" "$(tr '\0' ' ' < "/proc/$pid/cmdline" | cut -c1-60)"
    done
}
shell_reads() { pane_still && [ "$reader" = "$shell_pid" ]; }
# The program, or whatever the run script started, reads: under wine the
# console host reads the terminal the whole run, and only the prompt tells.
program_reads() { $wine || { pane_still && [ "$reader" != "$shell_pid" ]; }; }

# The terminal's modes in modes, as the words of stty -a that the checks
# look for (icanon or -icanon, isig, icrnl, igncr), each with a blank
# before and after it. They come from a perl process that lives for the
# whole run and reads the modes of each terminal named to it: a fork and
# exec of stty for each check cost more than all the rest of the check.
mkfifo "$work/modes-in" "$work/modes-out" &&
    exec {to_modes}<> "$work/modes-in" {from_modes}<> "$work/modes-out" || exit 1
perl -MPOSIX -e '
    $| = 1;
    sub word { ($_[0] ? "" : "-") . $_[1] }
    my $t = POSIX::Termios->new;
    while (my $tty = <STDIN>) {
        chomp $tty;
        my $f;
        if (sysopen($f, $tty, O_RDONLY | O_NOCTTY) && defined $t->getattr(fileno $f)) {
            my ($i, $l) = ($t->getiflag, $t->getlflag);
            print join(" ", word($l & ICANON, "icanon"), word($l & ISIG, "isig"),
                word($i & ICRNL, "icrnl"), word($i & IGNCR, "igncr")), "\n";
        } else {
            print "\n";
        }
    }' < "$work/modes-in" > "$work/modes-out" {to_modes}>&- {from_modes}>&- {to_tmux}>&- {from_tmux}>&- &
# (Without the script's ends of the pipes: should the script be killed, the
# end of their input ends this process and tmux's client.)
modes_reader=$!
tty_modes() {
    printf '%s\n' "$tty" >&"$to_modes" && IFS= read -r -t "$timeout_s" modes <&"$from_modes" &&
        [ -n "$modes" ] && modes=" $modes "
}

# What ends a line in the terminal's modes now, in end_key: Enter, or
# Ctrl-J where line mode keeps CR a character of the line (a caller's stty
# -icrnl, put back by a program that stopped after the shell had set its
# own).
line_end() {
    local modes
    if tty_modes && [[ $modes == *" icanon "* ]] && [[ $modes == *" -icrnl "* || $modes == *" igncr "* ]]; then
        end_key=C-j
    else
        end_key=Enter
    fi
}

# Types a command line into the pane's shell once it waits for one, ended
# by what ends a line in the modes it reads under.
shell_line() {
    if ! wait_until shell_reads; then
        fail "the shell did not wait for the line '$1': $(pane_processes)"
        return 1
    fi
    tm send-keys -t "$pane" -l "$1"
    line_end
    tm send-keys -t "$pane" "$end_key"
}

# Types the count's line, TEXT and Enter (which ends it whatever the caller
# left) or the send-keys arguments END..., once the program waits for it.
program_waits() { wait_until program_reads || fail "the program did not wait for the count: $(pane_processes)"; }
type_count() {
    program_waits
    [ -z "$1" ] || tm send-keys -t "$pane" -l "$1"
    shift
    [ $# -gt 0 ] || set -- Enter
    tm send-keys -t "$pane" "$@"
}

# --- the pane -------------------------------------------------------------

# A fresh window of WIDTH x HEIGHT with an interactive shell at its prompt:
# bash, or sh when pane_shell=sh (dash on Debian: no line editor, and it
# puts back no terminal modes after a job). Sets pane, tty and dir (the
# case's own directory).
declare -A shell_commands=(
    [bash]="exec env PS1='ready\$ ' HISTFILE=/dev/null INPUTRC=/dev/null bash --norc --noprofile -i"
    [sh]="exec env -u ENV PS1='ready\$ ' sh -i"
)
new_pane() {
    local width=$1 height=$2
    case_number=$((case_number + 1))
    dir="$work/case$case_number"
    mkdir -p "$dir"
    tmux_command new-window -d -t main: -P -F '#{pane_id} #{pane_tty} #{pane_pid}' \
        "${shell_commands[${pane_shell:-bash}]}"
    read -r pane tty shell_pid <<< "${tm_out[0]-}"
    tm resize-window -t "$pane" -x "$width" -y "$height"
    wait_until shell_ready || fail "the shell did not start"
}

close_pane() { tm kill-pane -t "$pane" >/dev/null 2>&1; }

# The screen's rows in rows, and all of them in screen_text, each after a
# newline and the last one before one, so the checks of a poll need no
# process of their own.
capture() {
    tmux_command capture-pane -p -t "$pane" || return 1
    rows=("${tm_out[@]}")
    printf -v screen_text '\n%s' "${rows[@]}"
    screen_text+=$'\n'
}
screen() { capture && printf '%s\n' "${rows[@]}"; }
row() {
    capture || return 1
    [ "$1" -gt "${#rows[@]}" ] || printf '%s\n' "${rows[$1 - 1]}"
}
cursor() { tm display-message -p -t "$pane" '#{cursor_x},#{cursor_y}'; }
size() { tm display-message -p -t "$pane" '#{pane_width}x#{pane_height}'; }
shell_ready() { screen_line 'ready$'; }
screen_has() { capture && [[ $screen_text == *"$1"* ]]; }
row_is() { capture && [ "${rows[$1 - 1]-}" = "$2" ]; }
finished() { [ -s "$dir/status" ]; }
# getch has the terminal out of line mode: it is waiting for the key. A
# line editor at its prompt clears ICANON too, but keeps ISIG.
in_key_wait() {
    local modes
    tty_modes && [[ $modes == *" -icanon "* ]] && { $wine || [[ $modes == *" -isig "* ]]; }
}

show_screen() {
    echo "--- screen of case $case_number ($(size), cursor $(cursor)):" >&2
    screen | sed 's/^/| /' >&2
}

# Types a command line for the program into the pane's shell; the program
# runs through the run script. Words of the command line are quoted here.
start() {
    local line
    printf -v line '%q %q %q' "$work/run" "$dir" "$1"
    shell_line "$line"
}

# Waits for the run to end and checks its status and the terminal's modes.
expect_end() {
    local status=$1
    if ! wait_until finished; then
        fail "the program did not end"
        return 1
    fi
    local got
    got=$(< "$dir/status")
    [ "$got" = "$status" ] || fail "exit status $got, expected $status"
    cmp -s "$dir/modes-before" "$dir/modes-after" ||
        fail "terminal modes changed: $(< "$dir/modes-before") -> $(< "$dir/modes-after")"
}

expect_no_sanitizer_report() {
    local log
    for log in "$work"/sanitizer.*; do
        [ -e "$log" ] || continue
        fail "sanitizer report:"$'\n'"$(cat "$log")"
        rm -f "$log"
    done
}

# Once the shell is back, a typed command must be the whole of its input
# line and run as typed: anything left over from a key would stand before
# it (or, for a cursor key, recall the last command).
# With typed_after_key set, the command was typed in one burst with the key.
expect_clean_shell_line() {
    wait_until screen_has '<<status=' || return 1
    if [ -z "${typed_after_key-}" ]; then
        wait_until shell_reads || fail "the shell did not wait for a command: $(pane_processes)"
        tm send-keys -t "$pane" -l 'echo clean-$((6 * 7))'
    fi
    # Where the caller left echo off, bash's line editor shows nothing
    # typed: only the command's running tells.
    local lflag
    IFS=: read -r _ _ _ lflag _ < "$dir/modes-before"
    if [ $((0x$lflag & 8)) -eq 0 ]; then
        wait_until shell_reads || fail "the shell did not take the typed command"
    elif ! wait_until prompt_with_command || ! wait_until shell_reads; then
        fail "the shell did not show the typed command"
        return 1
    else
        local line="" r
        capture
        for r in "${rows[@]}"; do
            [[ $r != 'ready$ '*'echo clean'* ]] || line=$r
        done
        [ "$line" = 'ready$ echo clean-$((6 * 7))' ] || fail "the shell's input line is '$line'"
    fi
    # Bytes left over that the shell's line editor shows as nothing would
    # still be glued to the command's name: only a clean line runs it.
    line_end
    tm send-keys -t "$pane" "$end_key"
    wait_until screen_line clean-42 || fail "the typed command did not run as typed: $(screen | grep -F 'not found' | tail -n 1)"
}
prompt_with_command() {
    local r
    capture || return 1
    for r in "${rows[@]}"; do
        [[ $r != 'ready$ '*'echo clean-$((6 * 7))' ]] || return 0
    done
    return 1
}
screen_line() { capture && [[ $screen_text == *$'\n'"$1"$'\n'* ]]; }
cursor_row() { local at; at=$(cursor); row $((${at#*,} + 1)); }
# The prompt alone on the cursor's row, the cursor right after it.
prompt_at_cursor() {
    local at
    at=$(cursor)
    [ "${at%,*}" = 27 ] && [ "$(row $((${at#*,} + 1)))" = "$prompt_row" ]
}

# The whole screen: ROW=TEXT pairs, every other row empty.
expect_screen() {
    local height=${size_now#*x}
    declare -A want=()
    local pair r
    for pair in "$@"; do
        want[${pair%%=*}]=${pair#*=}
    done
    local -a got
    mapfile -t got < <(screen)
    [ "${#got[@]}" -eq "$height" ] || fail "captured ${#got[@]} rows, not $height"
    for ((r = 1; r <= height; r++)); do
        if [ "${got[r - 1]-}" != "${want[$r]-}" ]; then
            fail "row $r is '${got[r - 1]-}', expected '${want[$r]-}'"
            return 1
        fi
    done
}

expect_cursor() {
    local got
    got=$(cursor)
    [ "$got" = "$1" ] || fail "cursor at $got (x,y from 0), expected $1 $2"
}

report() {
    local name=$1
    expect_no_sanitizer_report
    if [ ${#case_errors[@]} -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok   $name"
    else
        failed=$((failed + 1))
        echo "FAIL $name"
        local e
        for e in "${case_errors[@]}"; do
            echo "       $e"
        done
        show_screen
    fi
    case_errors=()
    close_pane
    if [ "$failed" -gt 0 ] && ! $keep_going; then
        echo "stopped at the first failed case; $passed passed"
        exit 1
    fi
}

# The program (pid in dir/pid) as the kernel shows it, where the screen
# shows nothing: "STATE READS WHERE PENDING", its state letter, the reads it
# has made (counted as each returns), the kernel function it sleeps in and
# the signals pending for it.
program_status() {
    local proc stat
    proc=/proc/$(cat "$dir/pid" 2>/dev/null)
    stat=$(cat "$proc/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    echo "${stat%% *} $(sed -n 's/^syscr: //p' "$proc/io" 2>/dev/null) $(cat "$proc/wchan" 2>/dev/null)" \
        "$(sed -n 's/^\(Sig\|Shd\)Pnd:\s*//p' "$proc/status" 2>/dev/null | tr -d '0\n')"
}
stopped() {
    local pid="" state
    read -r pid 2>/dev/null < "$dir/pid"
    read -r _ _ state _ 2>/dev/null < "/proc/$pid/stat" && [ "$state" = T ]
}
# Asleep with no signal pending, in WHERE if given (where it slept before a
# signal): after a kill, every signal sent has been taken, its handler has
# run and the wait sleeps again.
asleep() {
    local state where pending
    read -r state _ where pending <<< "$(program_status)"
    [ "$state" = S ] && [ -z "$pending" ] && [ "$where" = "${1:-$where}" ]
}

# Sets the terminal's modes from the pane's shell: stty ARGS.
caller_modes() {
    shell_line "stty $*"
    wait_until shell_done_with "stty $*" || fail "stty $* did not run"
}
# The last row of the command line "ready$ COMMAND" has a bare prompt under it.
shell_done_with() {
    local r last=""
    capture || return 1
    for r in "${!rows[@]}"; do
        [ "${rows[r]}" != "ready\$ $1" ] || last=$r
    done
    [ -n "$last" ] && [ "${rows[last + 1]-}" = 'ready$' ]
}

# The terminal is in line mode, CR ending the line: the count's line modes.
count_line_modes() {
    local modes
    tty_modes && [[ $modes == *" icanon "* && $modes == *" icrnl "* ]]
}

prompt_row='Type the nummber of terms:'
sum_row='Sum of the series: -0.26768'
# The shell command that expect_clean_shell_line looks for, as bytes.
read -r -a after_key < <(printf 'echo clean-$((6 * 7))' | od -An -v -tx1 | tr -s ' \n' '  ')
# The terminal's modes are those the run script found.
modes_as_before() { [ "$(exec stty -g < "$tty" 2>/dev/null)" = "$(< "$dir/modes-before")" ]; }
# Runs its arguments with the terminal's open file non-blocking, as a
# program that died with it so leaves it; status 90 when the flags were not
# as found afterwards.
nonblocking=$work/nonblocking
cat > "$nonblocking" <<'EOF'
#!/usr/bin/perl
use Fcntl;
my $f = fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK;
fcntl(STDIN, F_SETFL, $f) or die;
system @ARGV;
exit(fcntl(STDIN, F_GETFL, 0) == $f ? $? >> 8 : 90);
EOF
chmod +x "$nonblocking"

# --- the steps of a case --------------------------------------------------
# Each notes its failure and is false when the case does not get past it,
# so a case is a chain of steps and then report.

# Rows of a table that do not apply under wine start with "!": false for
# such a row there; the row itself, without the mark, in row.
on_this_host() {
    row=${1#!}
    ! { $wine && [ "$row" != "$1" ]; }
}

# A fresh pane of the shell SHELL (bash if empty) on a GEOMETRY terminal
# (80x25 if empty), its modes set by stty MODES... if any.
open_pane() {
    local shell=${1:-bash} geometry=${2:-80x25}
    shift
    shift
    pane_shell=$shell new_pane "${geometry%x*}" "${geometry#*x}" || return 1
    size_now=$(size)
    [ "$size_now" = "$geometry" ] || { fail "pane is $size_now, not $geometry"; return 1; }
    [ $# -eq 0 ] || caller_modes "$@"
}

# Starts the program as HOW gives (a printf format, %q the program; %q
# alone if empty), with its pid in dir/pid, and waits for the prompt on row
# WHERE (3 if empty; "any": on any row) and for the program to read the
# count's line in its line modes.
at_prompt() {
    local how=${1:-%q} wrapped where=${2:-3}
    printf -v wrapped 'sh -c %q sh %q %q' 'echo $$ > "$1"; exec "$2"' "$dir/pid" "$prog"
    start "${how//"%q"/"$wrapped"}"
    if [ "$where" = any ]; then
        wait_until screen_has "$prompt_row" || { fail "no prompt on the screen"; return 1; }
    else
        wait_until row_is "$where" "$prompt_row" || { fail "no prompt on row $where"; return 1; }
    fi
    wait_until program_reads || { fail "the program did not wait for the count: $(pane_processes)"; return 1; }
    $wine || count_line_modes || fail "the count is read without its line modes: $(stty -g < "$tty")"
}

# Types the count's line, TEXT (none if empty) then END... (Enter if none),
# and waits for the sum, ROW=LINE (LINE on any row if ROW is empty), and
# for the key wait.
to_key_wait() {
    local sum=${1:-6=$sum_row}
    shift
    type_count "$@"
    wait_until sum_shown "$sum" || { fail "no line '${sum#*=}' on row ${sum%%=*}"; return 1; }
    wait_until in_key_wait || { fail "the terminal never left line mode"; return 1; }
}
sum_shown() { if [ -n "${1%%=*}" ]; then row_is "${1%%=*}" "${1#*=}"; else screen_line "${1#*=}"; fi; }

# Acts on the waiting program, a step at a time: kill:SIG sends it the
# signal (after kill:STOP once it has stopped), other words are send-keys
# arguments typed once it has taken the signals sent before. With THEN
# "command" the shell's command follows the last keys in the same burst
# (they are -H bytes then).
act() {
    local then=$1 word signalled=false
    shift
    local -a keys=()
    for word in "$@" END; do
        if [[ $word == kill:* || $word == END ]] && [ ${#keys[@]} -gt 0 ]; then
            if $signalled; then
                wait_until program_reads || { fail "the program did not take the signals: $(pane_processes)"; return 1; }
            fi
            [ "$word" != END ] || [ "$then" != command ] || keys+=("${after_key[@]}")
            tm send-keys -t "$pane" "${keys[@]}"
            keys=()
        fi
        case $word in
        END) ;;
        kill:*)
            kill -s "${word#kill:}" "$(< "$dir/pid")"
            signalled=true
            if [ "$word" = kill:STOP ]; then
                wait_until stopped || { fail "the program did not stop"; return 1; }
            fi
            ;;
        *) keys+=("$word") ;;
        esac
    done
}

# The end: the exit status STATUS and the caller's modes, then the shell's
# command line, typed with the last keys when THEN is "command".
at_end() {
    expect_end "$1" && typed_after_key=${2:+yes} expect_clean_shell_line
}

# The dialogue, one case a row:
# name | shell | the caller's stty | how started (at_prompt) | the count's
# line: its text | what ends it (send-keys) | the sum, ROW=LINE | at the
# wait (act) | the status | then
# Empty fields take the usual: bash, no stty, the program alone, 10, Enter,
# the sum of 10 terms on row 6, q, 0. A count's text "-" types no count:
# the actions come while the count is typed; "none" types only what ends
# the line. After a normal end the sum's line is as it was: nothing of the
# key was echoed (a shell tells of a signal on that line).
dialogue_rows() {
    local entry name shell modes how count end sum what status then
    local -a end_keys stty_args what_words
    for entry; do
        on_this_host "$entry" || continue
        IFS='|' read -r name shell modes how count end sum what status then <<< "$row"
        read -r -a stty_args <<< "$modes"
        read -r -a end_keys <<< "$end"
        read -r -a what_words <<< "${what:-q}"
        case $count in "") count=10 ;; none) count= ;; esac
        sum=${sum:-6=$sum_row}
        if open_pane "$shell" "" "${stty_args[@]}" && at_prompt "$how" &&
            { [ "$count" = - ] || to_key_wait "$sum" "$count" "${end_keys[@]}"; } &&
            { [ "$count" = - ] || [ "${sum%%=*}" != 6 ] || row_is 3 "$prompt_row $count" ||
                fail "row 3 is '$(row 3)': the count not shown"; } &&
            act "$then" "${what_words[@]}" && at_end "${status:-0}" "$then"; then
            [ "$count" = - ] || [ "${status:-0}" != 0 ] || sum_shown "$sum" ||
                fail "the sum's line is not as it was after the key: echoed?"
        fi
        report "$name"
    done
}

# After a stop by SIG at the key wait (SIGSTOP uncaught, the modes left as
# the wait's; any other with the modes put back first), the script that ran
# the program stops too, so the shell sees its job stop as it would for the
# program alone; then fg, and the wait goes on in its own modes.
stop_then_fg() {
    kill -s "$1" "$(< "$dir/pid")"
    if [ "$1" = STOP ]; then
        wait_until stopped || fail "the program did not stop"
    else
        wait_until modes_as_before ||
            fail "modes while stopped: $(stty -g < "$tty"), before: $(< "$dir/modes-before")"
    fi
    kill -s "$1" "$(< "$dir/job")"
    if ! wait_until shell_ready; then
        fail "the shell did not take over after the stop"
        return 1
    fi
    shell_line fg || return 1
    wait_until in_key_wait || { fail "after fg the terminal is not in the key wait's modes"; return 1; }
}

junk_shown() { capture && [[ $screen_text == *$'\njunk 60 '* ]]; }
file_is() { [ "$(cat "$dir/out" 2>/dev/null; echo .)" = "$1." ]; }
# The program has ended, or has read more than N times.
gap_over() { finished || { read -r _ reads _ <<< "$(program_status)"; [ "${reads:-0}" -gt "$1" ]; }; }
line_speed_is() { local modes; modes=$(exec stty -a < "$tty" 2>/dev/null) && [[ $modes == *"speed $1 baud"* ]]; }
shell_commands[sh+m]="exec env -u ENV PS1='ready\$ ' sh -i +m"
# --- the groups -----------------------------------------------------------
# Each group a function; the lines "#@group NAME" name them for CTest.

#@group keys
group_keys() {
    # The whole dialogue for the count 10 on a WIDTH x HEIGHT terminal,
    # ended by the key that send-keys arguments KEY... give: the screen at
    # each step, the cursor, no echo of the key, status 0, the modes kept,
    # nothing left over.
    # name | shell | geometry | send-keys arguments for the key at the wait
    local -a keys=(
        "letter q|||q"
        "Enter|||Enter"
        "Ctrl-J|||C-j"
        "Ctrl-C|||C-c"
        "!Ctrl-Z (no suspend)|||C-z"
        "!Ctrl-\\ (no quit)|||C-\\"
        "Ctrl-S (no flow control)|||C-s"
        "lone Esc|||Escape"
        "Up|||Up"
        "F5|||F5"
        "Home|||Home"
        "Alt+x|||M-x"
        "Alt+Esc|||-H 1b 1b"
        "Ctrl+Up, CSI with parameters|||-H 1b 5b 31 3b 35 41"
        "CSI with a parameter and an intermediate byte, ESC [ ? SP A|||-H 1b 5b 3f 20 41"
        "Up in application mode, SS3|||-H 1b 4f 41"
        "Ctrl+F1, SS3 with a parameter|||-H 1b 4f 35 50"
        "F1 on the Linux console|||-H 1b 5b 5b 41"
        "Alt+Up|||-H 1b 1b 5b 41"
        "byte 233|||-H e9"
        "UTF-8 e-acute, two bytes|||-H c3 a9"
        "UTF-8 euro sign, three bytes|||-H e2 82 ac"
        "UTF-8 emoji, four bytes|||-H f0 9f 98 80"
        "UTF-8 U+0080, the first of two bytes|||-H c2 80"
        "UTF-8 U+07FF, the last of two bytes|||-H df bf"
        "UTF-8 U+0800, the first of three bytes|||-H e0 a0 80"
        "UTF-8 U+FF01, the last lead of three bytes|||-H ef bc 81"
        "UTF-8 U+10000, the first of four bytes|||-H f0 90 80 80"
        "UTF-8 U+10FFFF, the last of four bytes|||-H f4 8f bf bf"
        "Alt+e-acute, ESC and two UTF-8 bytes|||-H 1b c3 a9"
        "under sh, Alt+e-acute|sh||-H 1b c3 a9"
        "larger terminal, 132x50: every row cleared||132x50|q"
    )
    local entry name shell geometry key
    local -a key_args
    for entry in "${keys[@]}"; do
        on_this_host "$entry" || continue
        IFS='|' read -r name shell geometry key <<< "$row"
        read -r -a key_args <<< "$key"
        if open_pane "$shell" "$geometry" && at_prompt; then
            expect_screen "3=$prompt_row"
            expect_cursor 27,2 "(row 3, column 28)"
            if to_key_wait "" 10; then
                expect_screen "3=$prompt_row 10" "6=$sum_row"
                expect_cursor 27,5 "(row 6, column 28)"
                act "" "${key_args[@]}" && at_end 0 &&
                    { row_is 6 "$sum_row" || fail "row 6 is '$(row 6)' after the key: echoed?"; }
            fi
        fi
        report "key at the wait: $name"
    done

    # What is typed right after the key, in the same burst, is the shell's:
    # the wait takes the key's own bytes and no more, and none after an
    # ordinary key, and the modes are put back without flushing the input.
    # Ctrl-D while the count is typed, the terminal's end of input (none on
    # Windows): on an empty line it ends the input, no count is read; after
    # 7 it hands over the 7, and a second one then ends the input. Either
    # way the sum follows and the wait waits for a fresh key.
    dialogue_rows \
        "!key at the wait, the shell's command typed right after it: letter q|||||||-H 71||command" \
        "!key at the wait, the shell's command typed right after it: UTF-8 e-acute|||||||-H c3 a9||command" \
        "!key at the wait, the shell's command typed right after it: UTF-8 U+10000|||||||-H f0 90 80 80||command" \
        "!key at the wait, the shell's command typed right after it: Alt+Ctrl-J, ESC LF|||||||-H 1b 0a||command" \
        "!Ctrl-D on an empty count line: the input ends, the sum of none, a key ends the wait||||none|C-d|=Sum of the series: 0|||" \
        "!7, Ctrl-D, Ctrl-D: the 7, then the input ends, a key ends the wait||||7|C-d C-d|=Sum of the series: 0.364239|||"

    # A key's sequence over a slow link (ssh with some latency): Esc at the
    # wait, then x 0.15 s later, within the gap of 0.2 s, are one key,
    # Alt-x, and nothing reaches the shell. The pause is the input under
    # test. A busy machine can only make x arrive later than meant, past the
    # gap, never sooner: one try of five that gives one key shows the gap
    # outlasts the pause, and a shorter gap fails every try.
    local try
    for try in 1 2 3 4 5; do
        $wine && break
        if open_pane && at_prompt && to_key_wait "" 10 && wait_until program_reads; then
            tm send-keys -t "$pane" Escape
            sleep 0.15
            tm send-keys -t "$pane" x
            at_end 0
        fi
        [ ${#case_errors[@]} -gt 0 ] && [ "$try" -lt 5 ] || break
        case_errors=()
        close_pane
    done
    $wine || report "a slow link: Esc, then x 0.15 s later, is one key, Alt-x; the shell's line stays empty"

    # Ctrl-C while the count is typed: the program dies of SIGINT at once;
    # on Windows it ends at once with STATUS_CONTROL_C_EXIT, whose low byte
    # a shell sees.
    local status=130
    ! $wine || status=58
    if open_pane && at_prompt; then
        tm send-keys -t "$pane" -l 1
        wait_until row_is 3 "$prompt_row 1" || fail "the typed 1 is not shown"
        tm send-keys -t "$pane" C-c
        at_end "$status" && { ! screen_has 'Sum of the series' || fail "the label was shown"; }
    fi
    report "Ctrl-C while the count is typed: status $status, no label"
}

#@group type-ahead
group_type-ahead() {
    # Keys typed ahead: the key after the count line ends the wait at once.
    # The count, Enter and the key go to the terminal in one write, so the
    # key is queued before the program has read the count: a mode change
    # that flushed the input would lose it.
    if open_pane && at_prompt; then
        tm send-keys -t "$pane" -H 31 30 0d 71
        at_end 0
    fi
    report "a key typed ahead with the count ends the wait"

    # Bursts typed at the shell's prompt, the program's command line first
    # (LINE in them):
    # - `program` Enter 10 Enter 5. bash's line editor holds the terminal
    #   out of line mode (no ICRNL) until it has read the first Enter, so
    #   "10\r5" waits in the terminal's queue as raw bytes, with no line end
    #   the kernel knows of: the count is the line up to the CR, and the 5
    #   is the key. The typed count was never echoed, so the label stands
    #   two rows under the prompt's.
    # - The same, then the shell's command: it is the shell's once the
    #   program ends, so what the program does not use stays in the queue.
    #   Under wine the console host reads the terminal ahead itself.
    # - A count line of 512 bytes ended by CR LF: the CR ends the program's
    #   512-byte read and the LF begins the next. The two are one line end,
    #   so the LF is no key, and the wait goes on until one comes.
    # name | the burst, a printf format | the sum | what ends the wait: a
    # key, or the shell's command in the burst
    local -a bursts=(
        "under bash: program, Enter, 10, Enter, 5 typed in one burst: 10 terms, 5 is the key|LINE\r10\r5|$sum_row|"
        "!under bash: program, Enter, 10, Enter, 5 and the shell's command in one burst: the command is the shell's|LINE\r10\r5echo clean-\$((6 * 7))|$sum_row|command"
        "!under bash: a 512-byte count line and CR LF typed in one burst: the LF is no key|LINE\r7$(printf '%510s' '')\r\n|Sum of the series: 0.364239|q"
    )
    local entry name burst sum then line
    local -a bytes
    for entry in "${bursts[@]}"; do
        on_this_host "$entry" || continue
        IFS='|' read -r name burst sum then <<< "$row"
        if open_pane; then
            line=$(printf '%q %q %q' "$work/run" "$dir" "$(printf 'sh -c %q sh %q %q' 'echo $$ > "$1"; exec "$2"' "$dir/pid" "$prog")")
            read -r -a bytes < <(printf "${burst//LINE/%s}" "$line" | od -An -v -tx1 | tr -s ' \n' '  ')
            wait_until shell_reads || fail "the shell did not wait for a command: $(pane_processes)"
            tm send-keys -t "$pane" -H "${bytes[@]}"
            if [ "$then" = q ]; then
                # Asleep with every byte taken: the LF was no key.
                wait_until in_key_wait && wait_until program_reads && ! finished ||
                    fail "the LF of the count line's CR LF ended the wait"
                tm send-keys -t "$pane" q
            fi
            at_end 0 "${then/q/}" && { screen_has "$sum" || fail "no '$sum' on the screen"; }
        fi
        report "$name"
    done
    $wine && return

    # Three runs in a loop, their counts and keys typed at the first prompt
    # in one burst: each run takes its own, so the loop ends.
    if open_pane && at_prompt 'for i in 1 2 3; do TERM=dumb %q; done' any; then
        tm send-keys -t "$pane" -H 31 30 0d 71 32 30 0d 71 33 30 0d 71
        if at_end 0; then
            local sums
            sums=$(screen | grep -c 'Sum of the series: ')
            [ "$sums" -eq 3 ] || fail "$sums sums on the screen, not 3"
        fi
    fi
    report "three runs in a loop, 10 Enter q 20 Enter q 30 Enter q typed at once: each run takes its own"

    # A count's line longer than cin's 512 bytes is wholly the count's: the
    # wait waits for a fresh key, asleep with every byte typed taken, and
    # nothing of the line reaches the shell.
    # name | the line typed before Enter
    local -a long_lines=(
        "7 and 520 blanks|7$(printf '%520s' '')"
        "7, 511 blanks and a command|7$(printf '%511s' '')Xecho LEAKED"
    )
    for entry in "${long_lines[@]}"; do
        if open_pane && at_prompt && to_key_wait "=Sum of the series: 0.364239" "${entry#*|}"; then
            wait_until program_reads && ! finished || fail "the count's line ended the wait"
            tm send-keys -t "$pane" q
            at_end 0 && { ! screen_line LEAKED || fail "the rest of the count's line ran in the shell"; }
        fi
        report "a count line of ${entry%%|*}: wholly the count's, the wait waits for a key"
    done
}

#@group signals
group_signals() {
    $wine && return
    local -a rows=()
    local shell entry sig status
    # A signal from outside that ends the program at the key wait: it ends
    # by that signal (the status is the signal's), and the modes are put
    # back before, also under sh, which puts back nothing itself.
    # A signal the program was started with ignored (nohup's SIGHUP,
    # trap ''): sent at the key wait it changes nothing, and the key still
    # ends the wait.
    # A supervisor's SIGSTOP, then a signal that ends the program, then
    # SIGCONT: the signal waits while the program is stopped and ends it
    # once it goes on, by that signal and with the caller's modes back,
    # although the continue would set the stage's modes again. At the key
    # wait, and while the count is typed under the caller's -icrnl, which
    # the count's line modes change. The shell sees no stop: its job never
    # stops.
    local -a ending_signals=("TERM 143" "HUP 129" "INT 130" "QUIT 131"
        "USR1 138" "USR2 140" "ALRM 142" "PIPE 141" "ABRT 134" "SEGV 139" "BUS 135" "VTALRM 154"
        "PROF 155" "XCPU 152" "XFSZ 153" "SYS 159" "TRAP 133" "RTMIN+3 $((128 + $(kill -l RTMIN+3)))"
        "RTMAX $((128 + $(kill -l RTMAX)))")
    for shell in sh bash; do
        for entry in "${ending_signals[@]}"; do
            read -r sig status <<< "$entry"
            rows+=("under $shell: SIG$sig at the key wait ends the program by it, modes put back|$shell||||||kill:$sig|$status|")
        done
        for sig in HUP USR1; do
            rows+=("under $shell: SIG$sig ignored from the start, sent at the key wait: no effect|$shell||trap '' $sig; %q||||kill:$sig q||")
        done
        for entry in "TERM 143" "HUP 129" "ALRM 142"; do
            read -r sig status <<< "$entry"
            rows+=("under $shell: SIGSTOP at the key wait, SIG$sig, SIGCONT: ended by it, the caller's modes put back|$shell||||||kill:STOP kill:$sig kill:CONT|$status|")
            rows+=("under $shell: SIGSTOP at the count, SIG$sig, SIGCONT: ended by it, the caller's modes put back|$shell|-icrnl||-|||kill:STOP kill:$sig kill:CONT|$status|")
        done
    done
    dialogue_rows "${rows[@]}"

    # A stop from outside at the key wait: while stopped, the modes are as
    # they were before, and after fg the wait goes on in its own modes, so
    # one key without Enter ends it. The program stops first, then the
    # script that ran it, so the shell sees its job stop as it would for the
    # program alone. A second stop puts the modes back as the first did; a
    # signal that ends the program after fg puts back the caller's modes,
    # not the wait's. SIGSTOP, which nothing catches, then fg under bash,
    # which puts back its own modes when a job stops: continued in front,
    # the program sets the wait's modes again.
    # name | shell | stops, each then fg | the end: act's words | the status
    local -a stops=(
        "SIGTSTP at the key wait, then fg: modes put back while stopped, the wait goes on||TSTP|q|0"
        "SIGTTIN at the key wait, then fg: modes put back while stopped, the wait goes on||TTIN|q|0"
        "SIGTTOU at the key wait, then fg: modes put back while stopped, the wait goes on||TTOU|q|0"
        "SIGTSTP, fg, SIGTSTP, fg: modes put back at each stop, a key ends the wait||TSTP TSTP|q|0"
        "SIGTSTP, fg, then SIGTERM: the caller's modes put back||TSTP|kill:TERM|143"
        "SIGSTOP at the key wait, then fg: the wait goes on in its own modes|bash|STOP|q|0"
    )
    local name shells sigs what
    local -a sig_list what_words
    for entry in "${stops[@]}"; do
        IFS='|' read -r name shells sigs what status <<< "$entry"
        read -r -a sig_list <<< "$sigs"
        read -r -a what_words <<< "$what"
        for shell in ${shells:-sh bash}; do
            if open_pane "$shell" && at_prompt && to_key_wait "" 10; then
                for sig in "${sig_list[@]}"; do
                    stop_then_fg "$sig" || break
                done
                [ ${#case_errors[@]} -gt 0 ] || { act "" "${what_words[@]}" && at_end "$status"; }
            fi
            report "under $shell: $name"
        done
    done

    # Under a shell without job control (as the command of a tmux pane, of
    # ssh, of setsid) the program's process group is orphaned, and the
    # kernel drops a stop from the terminal's keys or from kill: the wait
    # goes on at once, in its own modes, one key ends it and is not echoed.
    # (Such a shell starts its jobs with SIGTTIN and SIGTTOU ignored, which
    # they stay.)
    local where
    if open_pane sh+m && at_prompt && to_key_wait "" 10; then
        if wait_until asleep; then
            read -r _ _ where _ <<< "$(program_status)"
            kill -s TSTP "$(< "$dir/pid")"
            wait_until asleep "$where" || fail "the program did not take SIGTSTP and wait again: $(program_status)"
            in_key_wait || fail "after SIGTSTP the terminal is not in the key wait's modes"
            act "" q && at_end 0 && { row_is 6 "$sum_row" || fail "row 6 is '$(row 6)' after the key: echoed?"; }
        else
            fail "the program does not sleep at the key wait: $(program_status)"
        fi
    fi
    report "under sh without job control: SIGTSTP at the key wait is dropped, the wait goes on in its own modes"

    # Started in the background from bash: the screen in front is not
    # wiped. With the terminal as its input the program stops before the
    # clear; after fg it clears and the dialogue runs as usual.
    if open_pane; then
        shell_line "$(printf '%q %q %q &' "$work/run" "$dir" \
            "$(printf 'sh -c %q sh %q %q' 'echo $$ > "$1"; exec "$2"' "$dir/pid" "$prog")")"
        if wait_until junk_shown && wait_until stopped; then
            junk_shown || fail "the screen was wiped from the background"
            shell_line fg
            if wait_until row_is 3 "$prompt_row"; then
                row 1 | grep -qv junk || fail "row 1 is '$(row 1)' after fg: not cleared"
                if to_key_wait "" 10; then
                    tm send-keys -t "$pane" q
                    # Not expect_end: the modes before were read in the
                    # background, where they are the line editor's.
                    if wait_until finished; then
                        [ "$(< "$dir/status")" = 0 ] || fail "exit status $(< "$dir/status"), expected 0"
                        expect_clean_shell_line
                    else
                        fail "the program did not end"
                    fi
                fi
            else
                fail "no prompt on row 3 after fg"
            fi
        else
            fail "the program did not stop in the background"
        fi
    fi
    report "under bash: started with &, the terminal its input: stops before the clear, after fg the dialogue"

    # With its input and output elsewhere it runs to the end and leaves the
    # screen alone.
    if open_pane; then
        printf '10\n' > "$dir/in"
        shell_line "$(printf '%q %q %q &' "$work/run" "$dir" "$(printf '%q < %q > %q' "$prog" "$dir/in" "$dir/out")")"
        if wait_until finished; then
            [ "$(< "$dir/status")" = 0 ] || fail "exit status $(< "$dir/status"), expected 0"
            junk_shown || fail "the screen was wiped from the background"
            [ "$(cat "$dir/out"; echo .)" = $'\r\n\r\nType the nummber of terms: \r\n\r\nSum of the series: -0.26768.' ] ||
                fail "file holds $(od -An -c "$dir/out" | tr -s ' \n' ' ')"
        else
            fail "the program did not end"
        fi
    fi
    report "under bash: started with &, input and output files: runs to the end, the screen untouched"
}

#@group redirections
group_redirections() {
    # Standard output to a file: the screen is cleared all the same, the
    # prompt is in the file before the count is read, the label and the sum
    # only after the key. After a stop while the count is typed, and fg,
    # nothing is written again: the file is as without the stop.
    local prompt_bytes=$'\r\n\r\nType the nummber of terms: ' stop
    for stop in "" ", a stop (Ctrl-Z) while the count is typed, fg"; do
        [ -z "$stop" ] || ! $wine || break
        if open_pane; then
            start "$(printf '%q > %q' "$prog" "$dir/out")"
            if wait_until file_is "$prompt_bytes"; then
                if [ -z "$stop" ]; then
                    expect_screen
                    expect_cursor 0,0 "(row 1, column 1)"
                else
                    program_waits
                    tm send-keys -t "$pane" C-z
                    shell_line fg && wait_until program_reads ||
                        fail "after fg the program did not wait for the count: $(pane_processes)"
                fi
                type_count 10
                wait_until in_key_wait || fail "the terminal never left line mode"
                file_is "$prompt_bytes" || fail "the file holds more than the prompt before the key"
                tm send-keys -t "$pane" q
                if expect_end 0; then
                    file_is "$prompt_bytes"$'\r\n\r\nSum of the series: -0.26768' ||
                        fail "file holds $(od -An -c "$dir/out" | tr -s ' \n' ' ')"
                fi
            else
                fail "the prompt never reached the file"
                [ -e "$dir/out" ] && fail "file holds $(od -An -c "$dir/out" | tr -s ' \n' ' ')"
            fi
        fi
        report "standard output to a file$stop: screen cleared, exact bytes in the file"
    done

    # Standard input from a pipe: the count comes from it, and the wait
    # ends at the end of the input without a key.
    if open_pane; then
        start "$(printf 'printf %q | %q' '10\n' "$prog")"
        expect_end 0 && { screen_has "$sum_row" || fail "no sum on the screen"; }
    fi
    report "standard input from a pipe: the wait ends at the end of input"

    # The terminal as standard input through a description left
    # non-blocking (by a program that died with it so): the count typed
    # later is used, the key ends the wait, a lone Esc after its gap too,
    # and the flags stay as found (perl's status 90 otherwise).
    local nonblocking_start="$nonblocking %q < /dev/tty"
    dialogue_rows \
        "!standard input a non-blocking terminal: the count and the key (q) are waited for|||$nonblocking_start||||q||" \
        "!standard input a non-blocking terminal: the count and the key (Escape) are waited for|||$nonblocking_start||||Escape||"

    # The same with a lone first byte of a four-byte UTF-8 character as the
    # key: the gap after it ends the wait, and a read that finds nothing
    # within the gap gives no byte, so a command typed next is the shell's,
    # whole. It is typed once the program has ended or, should it still be
    # waiting, once it has read more than twice since it slept at the wait
    # (the key's byte, and the try that found the gap empty) and so waits
    # again after the gap: never within the gap, however slow the machine.
    local reads
    if ! $wine && open_pane && at_prompt "$nonblocking_start" && to_key_wait "" 10; then
        wait_until asleep || fail "the program does not sleep at the key wait: $(program_status)"
        read -r _ reads _ <<< "$(program_status)"
        tm send-keys -t "$pane" -H f0
        wait_until gap_over $((reads + 2)) || fail "the program neither ended nor read again after the gap"
        tm send-keys -t "$pane" -l 'echo clean-$((6 * 7))'
        at_end 0 command
    fi
    $wine || report "standard input a non-blocking terminal: a lone UTF-8 lead byte is the key, the command typed next the shell's"

    # Standard input closed at a terminal: the terminal that the clear
    # opens takes descriptor 0 for a while, and the screen is cleared all
    # the same; then the count's read fails: the sum of no term, the read
    # error line, status 1, and no key waited for.
    if ! $wine && open_pane; then
        start "$(printf '%q <&-' "$prog")"
        if at_end 1; then
            row 1 | grep -qv junk || fail "row 1 is '$(row 1)': the screen was not cleared"
            row_is 3 "$prompt_row" || fail "row 3 is '$(row 3)'"
            screen_has 'Sum of the series: 0series: read error: Bad file descriptor' || fail "no sum of no term and read error"
        fi
    fi
    $wine || report "standard input closed at a terminal: screen cleared, the read error, status 1"

    # The overflow stop at a terminal. A typed line holds at most 4,095
    # characters, so the 5,000 nines come from a file; the screen is the
    # terminal all the same: the message shows, no label, status 3, modes
    # kept.
    if open_pane; then
        printf '%05000d\n' 0 | tr 0 9 > "$dir/nines"
        start "$(printf '%q < %q' "$prog" "$dir/nines")"
        if expect_end 3; then
            screen_has 'Floating point error: Overflow.' || fail "no overflow message on the screen"
            screen_has 'Abnormal program termination' || fail "no termination message on the screen"
            ! screen_has 'Sum of the series' || fail "the label was shown"
        fi
    fi
    report "the overflow stop at a terminal: message, status 3, modes kept"
}

#@group terminal-types
group_terminal-types() {
    $wine && return
    # What reaches the terminal, byte for byte, as pipe-pane records it:
    # the clear capability of the terminal type and nothing else of the
    # program's own. Where nothing clears the screen the junk stays. vt100's
    # clear asks for 50 ms of padding, at 115200 baud (10 bits a character)
    # 576 NULs at least, more than the sequence was once allowed.
    #
    # name | shell | line speed | how the program is started | clear
    # sequence expected, NULs apart | padding NULs, at least (none for 0)
    local esc=$'\e'
    local -a terminals=(
        "TERM=screen|bash||TERM=screen %q|${esc}[H${esc}[J|0"
        "TERM=xterm|bash||TERM=xterm %q|${esc}[H${esc}[2J|0"
        "TERM=vt100 at 115200 baud|bash|115200|TERM=vt100 %q|${esc}[H${esc}[J|576"
        "TERM=vt100 at 115200 baud|sh|115200|TERM=vt100 %q|${esc}[H${esc}[J|576"
        "TERM=dumb|bash||TERM=dumb %q||0"
        "TERM unknown|bash||TERM=no-such-terminal %q||0"
        "TERM unset|bash||env -u TERM %q||0"
        "no controlling terminal|bash||setsid %q||0"
    )
    local after_clear=$'\r\r\n\r\r\nType the nummber of terms: 10\r\n\r\r\n\r\r\nSum of the series: -0.26768'
    local entry name shell speed how clear padding bytes nuls
    for entry in "${terminals[@]}"; do
        IFS='|' read -r name shell speed how clear padding <<< "$entry"
        if open_pane "$shell" "" ${speed:+"$speed"}; then
            [ -z "$speed" ] || line_speed_is "$speed" || fail "the line speed is not $speed"
            tm pipe-pane -t "$pane" "cat >> $(printf '%q' "$dir/tty-out")"
            if at_prompt "$how" "$([ -n "$clear" ] && echo 3 || echo any)"; then
                [ -n "$clear" ] || row 1 | grep -q '^junk' || fail "row 1 is '$(row 1)': the screen was cleared"
                to_key_wait "=$sum_row" 10 && tm send-keys -t "$pane" q
                if expect_end 0 && wait_until grep -q '<<status=' "$dir/tty-out"; then
                    bytes=$(tr -d '\0' < "$dir/tty-out")
                    bytes=${bytes#*<<begin>>}
                    bytes=${bytes%%$'\r\n<<status='*}
                    [ "$bytes" = "$clear$after_clear" ] ||
                        fail "sent $(printf '%s' "$bytes" | od -An -c | tr -s ' \n' ' ')"
                    nuls=$(tr -cd '\0' < "$dir/tty-out" | wc -c)
                    if [ "$padding" -eq 0 ]; then
                        [ "$nuls" -eq 0 ] || fail "sent $nuls NULs, expected none"
                    else
                        [ "$nuls" -ge "$padding" ] || fail "sent $nuls NULs of padding, expected $padding at least"
                    fi
                fi
            fi
        fi
        report "terminal type: $name, under $shell"
    done
}

#@group modes
group_modes() {
    $wine && return
    # Modes a caller left on the terminal. The count's line is read in line
    # mode with Enter ending it whatever they are, keys typed from then on
    # are not shown, and the caller's modes are back byte for byte at the
    # end. Under bash, which hands its jobs the modes it found before its
    # prompt.
    #
    # A line without IUTF8 (GNU screen's, a fresh pty): the locale's
    # character set tells whether a byte from 0xC2 on leads a character of
    # more bytes. Where the keyboard's is Latin-1, e-acute is the lone byte
    # E9, a lead of three: the next byte, no continuation, ends the key,
    # taken with it (here a blank), and the command after it is the shell's.
    dialogue_rows \
        "left by the caller: -icanon min 0||-icanon min 0|||||||" \
        "left by the caller: -icanon min 0 time 1||-icanon min 0 time 1|||||||" \
        "left by the caller: -icrnl, Enter sends CR||-icrnl|||||||" \
        "left by the caller: -echo, the count shows as it is typed||-echo|||||||" \
        "left by the caller: -icanon min 0, then Ctrl-D ends the input||-icanon min 0||none|C-d|5=Sum of the series: 0|||" \
        "left by the caller: as the shell leaves them, Ctrl-D ends the input||||none|C-d|5=Sum of the series: 0|||" \
        "left by the caller: -iutf8, UTF-8 locale, e-acute, the shell's command right after the key||-iutf8|LC_ALL=C.UTF-8 %q||||-H c3 a9||command" \
        "left by the caller: -iutf8, UTF-8 locale, euro sign, the shell's command right after the key||-iutf8|LC_ALL=C.UTF-8 %q||||-H e2 82 ac||command" \
        "left by the caller: -iutf8, UTF-8 locale, a Latin-1 e-acute and a blank, the shell's command right after the key||-iutf8|LC_ALL=C.UTF-8 %q||||-H e9 20||command" \
        "left by the caller: -iutf8, ASCII locale, byte 233 is one key, the shell's command right after the key||-iutf8|LC_ALL=C %q||||-H e9||command"

    # Under stty -icanon, the count, the key and the shell's command in one
    # burst: the command is the shell's.
    if open_pane "" "" -icanon && at_prompt; then
        tm send-keys -t "$pane" -H 31 30 0d 71 "${after_key[@]}"
        at_end 0 command
    fi
    report "left by the caller: -icanon, then 10 Enter q and the shell's command in one burst"

    # A stop while the count is typed, from the keyboard (Ctrl-Z) or from
    # outside: the caller's modes are back while the program is stopped
    # (seen before the shell takes the terminal, when the script that ran it
    # is stopped too), and after fg the prompt shows again on a fresh line,
    # the cursor after it, and Enter ends the count's line again.
    local how
    for how in keyboard kill; do
        if open_pane "" "" -icrnl && at_prompt; then
            if [ "$how" = keyboard ]; then
                tm send-keys -t "$pane" C-z
            else
                kill -s TSTP "$(< "$dir/pid")"
                wait_until modes_as_before ||
                    fail "modes while stopped: $(stty -g < "$tty"), before: $(< "$dir/modes-before")"
                kill -s TSTP "$(< "$dir/job")"
            fi
            # fg once the shell reads, the program stopped: the line's end is
            # Ctrl-J should the caller's -icrnl be back after the shell set
            # its own modes. The count once the program reads again, with CR
            # ending the line: a CR typed in the caller's -icrnl would stay a
            # character of the line, whatever the modes are after.
            if shell_line fg && wait_until program_reads; then
                count_line_modes || fail "after fg the count's line modes did not come back: $(stty -g < "$tty")"
                prompt_at_cursor || fail "after fg the prompt is not shown again: cursor $(cursor) on '$(cursor_row)'"
                if to_key_wait "=$sum_row" 10; then
                    act "" q && at_end 0
                fi
            else
                fail "after fg the program did not wait for the count: $(pane_processes)"
            fi
        fi
        report "left by the caller: -icrnl, a stop ($how) while the count is typed, fg: the caller's modes while stopped, then the count"
    done

    # Output paused with Ctrl-S before the count's Enter, on a terminal
    # whose one open file a wrapper left non-blocking (standard output with
    # it): the sum waits for Ctrl-Q, which is no key, and then the wait for
    # one. The program waits, all typed taken, before each check.
    if open_pane "" "" ixon -ixany && at_prompt "$nonblocking %q"; then
        tm send-keys -t "$pane" C-s
        type_count 10
        wait_until program_reads && ! finished || fail "the program ended while its output was paused"
        tm send-keys -t "$pane" C-q
        if wait_until row_is 6 "$sum_row"; then
            wait_until in_key_wait && wait_until program_reads || fail "the terminal never left line mode"
            ! finished || fail "Ctrl-Q ended the wait"
            act "" q && at_end 0
            ! screen_has 'write error' || fail "$(screen | grep -F 'write error')"
        else
            fail "no sum on row 6 after Ctrl-Q"
        fi
    fi
    report "non-blocking terminal, output paused with Ctrl-S: the sum after Ctrl-Q, then the wait"

    # A key typed while the sum cannot be written yet (output paused) is
    # the key wait's already: not shown, and it ends the wait once the sum
    # is out.
    if open_pane && at_prompt; then
        tm send-keys -t "$pane" C-s
        type_count 10
        if wait_until in_key_wait; then
            tm send-keys -t "$pane" x
            wait_until program_reads || fail "the program does not wait for its output: $(pane_processes)"
            tm send-keys -t "$pane" C-q
            if expect_end 0; then
                row_is 4 '' || fail "row 4 is '$(row 4)': the key was shown"
                row_is 5 '' || fail "row 5 is '$(row 5)': the key was shown"
                row 6 | grep -q "^$sum_row" || fail "row 6 is '$(row 6)'"
                expect_clean_shell_line
            fi
        else
            fail "the wait's modes were not set once the count was read"
        fi
    fi
    report "a key typed once the count is read, before the sum is out: not shown, it ends the wait"
}
#@end of the groups

if [ -n "$group" ]; then
    if ! grep -qx "#@group $group" "${BASH_SOURCE[0]}"; then
        echo "no such group: $group" >&2
        exit 2
    fi
    "group_$group"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
    exit
fi
for group in $(sed -n 's/^#@group //p' "${BASH_SOURCE[0]}"); do
    "group_$group"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
