#!/usr/bin/env bash
# What optimised Huffman tables save on velmora-cli's JPEGs, and that they
# change no pixel: each picture is made at the default quality, re-spelt by
# jpegtran with the standard tables (same coefficients), and both decoded by
# djpeg and compared.
#   scripts/jpeg-table-savings.sh BUILD-DIR PICTURE... [-- velmora-cli options]
# Prints one line per picture and the median and range of the savings.
set -euo pipefail
cli=$1/velmora-cli; shift
pictures=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do pictures+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
for tool in jpegtran djpeg; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
savings=()
for picture in "${pictures[@]}"; do
  "$cli" zoom "$picture" "$work/ours.jpg" --quiet "$@"
  jpegtran -copy all "$work/ours.jpg" > "$work/standard.jpg"
  djpeg -ppm "$work/ours.jpg" > "$work/ours.ppm"
  djpeg -ppm "$work/standard.jpg" > "$work/standard.ppm"
  pixels=same
  cmp -s "$work/ours.ppm" "$work/standard.ppm" || pixels=DIFFERENT
  ours=$(stat -c %s "$work/ours.jpg")
  standard=$(stat -c %s "$work/standard.jpg")
  saving=$(awk -v o="$ours" -v s="$standard" 'BEGIN { printf "%.2f", 100 * (s - o) / s }')
  savings+=("$saving")
  printf '%s: %d bytes, %d with the standard tables, %s%% smaller, pixels %s\n' \
    "$(basename "$picture")" "$ours" "$standard" "$saving" "$pixels"
  [ "$pixels" = same ] || exit 1
done
printf '%s\n' "${savings[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "median %.2f%% smaller, range %.2f%% to %.2f%% (%d pictures)\n", m, v[1], v[NR], NR }'
