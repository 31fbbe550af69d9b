#!/usr/bin/env bash
# Runs every example of README.md and of man/series.1 against the program
# and compares what it prints, byte for byte, with the text shown.
#
# Usage: examples_test.sh SOURCE_DIR VERSION COMMAND...
#   COMMAND: the program, after any launcher words (an emulator, wine).
#
# What is an example:
#   README.md: every fenced block (``` lines).
#   man/series.1: every block between .EX and .EE.
# In a block, a line "$ COMMAND" is a command and the lines after it, up
# to the next "$ " line or the block's end, are its output, each ending in
# a line feed. A block that is not to be run (a screen at a terminal, the
# build commands) has the mark directly above its first line:
#   <!-- not run: REASON -->      in README.md
#   .\" not run: REASON            in man/series.1
# A block with neither a command first nor the mark fails the test, so no
# example escapes it. In the manual, \e \- \(aq and \& are read as roff
# shows them, and the page as man shows it must hold every example's lines
# as they stand (man squeezes runs of blank lines into one).
#
# Commands run with sh in an empty directory where ./build/series and,
# first on PATH, series start the program; TERM=dumb, so the developer's
# screen is left alone. The README's install section must name the
# packages with VERSION.
set -euo pipefail
source_dir=$1 version=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run/build" "$work/bin" "$work/ex"
{
  printf '#!/bin/sh\nexec'
  printf ' "%s"' "$@"
  printf ' "$@"\n'
} > "$work/bin/series"
chmod +x "$work/bin/series"
cp "$work/bin/series" "$work/run/build/series"

# Writes each command to ex/N.cmd, its output to ex/N.out and its place to
# ex/N.at; writes FILE:LINE to unmarked for a block it cannot take.
extract() { # FILE OPENING CLOSING MARK [man]
  # Through the environment, which awk takes without reading escapes.
  OPENING=$2 CLOSING=$3 MARK=$4 awk -v file="$1" -v dir="$work/ex" -v man="${5:-}" '
    BEGIN { opening = ENVIRON["OPENING"]; closing = ENVIRON["CLOSING"]; mark = ENVIRON["MARK"] }
    function unroff(s) {
      gsub(/\\\(aq/, "\047", s); gsub(/\\-/, "-", s); gsub(/\\&/, "", s)
      gsub(/\\e/, "\\", s)
      return s
    }
    function take(s) {
      if (s ~ /^\$ /) {
        n = ++count; out = dir "/" n ".out"
        printf "%s\n", substr(s, 3) > (dir "/" n ".cmd"); close(dir "/" n ".cmd")
        printf "%s:%d\n", file, FNR > (dir "/" n ".at"); close(dir "/" n ".at")
        printf "" > out
      } else if (n) {
        printf "%s\n", s >> out
      } else {
        print file ":" FNR >> (dir "/../unmarked")
        skip = 1
      }
    }
    inside && $0 ~ closing { inside = 0; if (out) close(out); n = 0; out = ""; next }
    inside { if (!skip) take(man ? unroff($0) : $0); next }
    $0 ~ opening { inside = 1; skip = marked; marked = 0; next }
    { marked = index($0, mark) == 1 }
  ' count="$(ls "$work/ex" | grep -c '\.cmd$' || true)" "$source_dir/$1"
}

failed=0
fail() { echo "FAIL: $*"; failed=1; }

cd "$source_dir"
: > "$work/unmarked"
extract README.md '^```' '^```' '<!-- not run:'
extract man/series.1 '^\.EX$' '^\.EE$' '.\" not run:' man
while read -r at; do
  fail "$at: a block neither run nor marked not run"
done < "$work/unmarked"
shopt -s nullglob
examples=$(ls "$work/ex" | grep -c '\.cmd$' || true)
[ "$examples" -gt 0 ] || fail "no example found"

for cmd in "$work"/ex/*.cmd; do
  n=${cmd%.cmd}
  at=$(cat "$n.at")
  (cd "$work/run" && PATH="$work/bin:$PATH" TERM=dumb sh -c "$(cat "$cmd")" < /dev/null > "$n.got" 2>&1) ||
    fail "$at: exit status $?"
  if cmp -s "$n.out" "$n.got"; then
    echo "ok: $at: $(cat "$cmd")"
  else
    fail "$at: $(cat "$cmd") prints otherwise (- shown, + printed)"
    diff -u "$n.out" "$n.got" | tail -n +3 | cat -A || true
  fi
done

# The manual as man shows it: every example's lines, in a row.
if ! command -v man > /dev/null; then
  fail "man is needed to check the manual as it is shown"
else
  MANWIDTH=80 man -l man/series.1 2> /dev/null | sed 's/^ *//' > "$work/shown"
  for cmd in "$work"/ex/*.cmd; do
    n=${cmd%.cmd}
    case $(cat "$n.at") in man/*) ;; *) continue ;; esac
    { sed 's/^/$ /' "$cmd"; cat "$n.out"; } | sed 's/^ *//' > "$n.block"
    awk -v want="$n.block" '
      BEGIN { while ((getline l < want) > 0) w[++k] = l }
      { s[++m] = $0 }
      END { for (i = 1; i + k - 1 <= m; i++) { for (j = 1; j <= k && s[i+j-1] == w[j]; j++); if (j > k) exit 0 } exit 1 }
    ' "$work/shown" || fail "$(cat "$n.at"): man shows the example otherwise"
  done
fi

for name in "series_${version}_" "series-${version}-win64"; do
  grep -qF "$name" README.md || fail "README.md does not name $name"
done
if grep -oE 'series[_-][0-9][0-9.]*[_-]' README.md | grep -vqF -e "series_${version}_" -e "series-${version}-"; then
  fail "README.md names a version other than $version"
fi

echo "$examples examples"
exit "$failed"
