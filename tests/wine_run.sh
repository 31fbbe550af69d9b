#!/bin/sh
# Runs a Windows program under wine64 in the wine prefix PREFIX, which is
# made on first use. Standard input, output and error, the arguments and
# the exit status pass through unchanged.
#
# Usage: wine_run.sh PREFIX PROGRAM [ARGUMENT...]
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
# wine takes only an absolute prefix.
case $1 in
/*) WINEPREFIX=$1 ;;
*) WINEPREFIX=$PWD/$1 ;;
esac
shift
export WINEPREFIX
export WINEDEBUG=-all
# Wine's menu builder would write menus, desktop entries and file types
# into the caller's home (~/.config, ~/.local) as it makes the prefix.
export WINEDLLOVERRIDES=winemenubuilder.exe=d
# Debian 12 installs the 64-bit loader outside PATH.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver

# Several tests may start at once on a fresh prefix; one of them makes it,
# the others wait. No window system: wine must never try to open a display.
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init </dev/null >/dev/null 2>&1
        "$wineserver" -w
    ) 9>"$WINEPREFIX.lock"
fi
# The wineserver, and wine's services that start with it, keep every
# descriptor of the program that started them open until they end, 3 s
# after the last program: whoever reads the program's output to its end
# would wait that long. So they are started here, without the program's
# descriptors, and kept for 10 s after the last program; when they run
# already, this costs one failed start of a wineserver. One at a time, or a
# program started beside this would start the services itself.
(
    flock 9
    if "$wineserver" -p10 </dev/null >/dev/null 2>&1 9>&-; then
        "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
