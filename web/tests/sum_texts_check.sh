#!/usr/bin/env bash
# The sum formatter's texts in the web build against a native build's, over
# the values of its scope: sum_texts natively and under node, compared line
# by line (a line per sign and binade, see sum_texts.cpp).
#
#   sum_texts_check.sh NATIVE_SUM_TEXTS WASM_SUM_TEXTS_JS STRIDE [PROCESSES]
#
# STRIDE 1 compares every value; CI compares a sample. PROCESSES (default
# 1) share the binades.
set -euo pipefail
native=$1 wasm=$2 stride=$3 processes=${4:-1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

started=$EPOCHREALTIME
pids=()
for ((shard = 0; shard < processes; shard++)); do
  "$native" "$stride" "$shard" "$processes" > "$out/native.$shard" & pids+=($!)
  node "$wasm" "$stride" "$shard" "$processes" > "$out/web.$shard" & pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done
sort "$out"/native.* > "$out/native"
sort "$out"/web.* > "$out/web"
values=$(awk '{ n += $3 } END { print n }' "$out/native")
seconds=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
# 54 binades, both signs, and the zeros.
[ "$(wc -l < "$out/native")" -eq 109 ] || { echo "native: $(wc -l < "$out/native") lines, not 109"; exit 1; }
if ! diff "$out/native" "$out/web"; then
  echo "the web build's texts differ (native <, web >) in the binades above"
  exit 1
fi
echo "same texts for $values values (stride $stride) in $seconds s"
