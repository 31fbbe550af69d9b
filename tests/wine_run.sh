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
# Debian 12 installs the 64-bit loader outside PATH.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

# Several tests may start at once on a fresh prefix; one of them makes it,
# the others wait. No window system: wine must never try to open a display.
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init </dev/null >/dev/null 2>&1
        wineserver=/usr/lib/wine/wineserver64
        [ -x "$wineserver" ] || wineserver=wineserver
        "$wineserver" -w
    ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
