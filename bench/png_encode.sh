#!/usr/bin/env bash
# Times our PNG encode of a 24-megapixel result beside netpbm's pnmtopng and
# ImageMagick's convert (when installed) on the same picture, the three taking
# turns round by round, and prints each one's median wall and user time with
# its range, the ratios to ours, and each file's size against ours.
#   bench/png_encode.sh [ROUNDS]        (default 5)
# The result is PHOTO (default tests/photos/Nikon_D1X.jpg) scaled to 6000x4000
# by convert and zoomed by velmora-cli with its defaults, kept as BMP (for us)
# and PPM (for the others). Ours is the Png_EncodeChosen benchmark of
# velmora_bench (build with -DVELMORA_BENCH=ON): the whole process, reading
# the BMP and writing the PNG in memory, as pnmtopng reads its PPM.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${VELMORA_CLI:-build/velmora-cli}
bench=${VELMORA_BENCH:-build/velmora_bench}
photo=${PHOTO:-tests/photos/Nikon_D1X.jpg}
rounds=${1:-5}
for tool in "$cli" "$bench"; do [ -x "$tool" ] || { echo "build first: $tool is missing" >&2; exit 1; }; done
command -v pnmtopng >/dev/null || { echo "needs pnmtopng (netpbm)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert "$photo" -resize '6000x4000!' -quality 92 "$work/big.jpg"
"$cli" zoom --quiet "$work/big.jpg" "$work/result.bmp"
bmptopnm "$work/result.bmp" > "$work/result.ppm" 2>/dev/null
export VELMORA_PNG_BENCH_PICTURE="$work/result.bmp"

tools=(ours pnmtopng)
command -v convert >/dev/null && tools+=(convert)
# One timed run of a tool, its "wall user" seconds appended to its log.
run() {
  local timed=(/usr/bin/time -a -o "$work/$1.log" -f '%e %U')
  case $1 in
  ours) "${timed[@]}" "$bench" --benchmark_filter='^Png_EncodeChosen/' --benchmark_format=json > "$work/ours.json" ;;
  pnmtopng) "${timed[@]}" pnmtopng "$work/result.ppm" > "$work/pnmtopng.png" 2>/dev/null ;;
  convert) "${timed[@]}" convert "$work/result.ppm" "$work/convert.png" ;;
  esac
}
for _ in $(seq "$rounds"); do
  for tool in "${tools[@]}"; do run "$tool"; done
done

# "median (min-max)" of a column of a log.
stats() { awk "{print \$$2}" "$work/$1.log" | sort -n | awk '{v[NR] = $1} END {printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
median() { awk "{print \$$2}" "$work/$1.log" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ours_bytes=$(grep -o '"bytes": [0-9.e+]*' "$work/ours.json" | awk '{printf "%d", $2}')
echo "$(head -c 2 "$work/result.ppm") 6000x4000 result of $photo; $rounds rounds; wall and user seconds, median (min-max)"
for tool in "${tools[@]}"; do
  if [ "$tool" = ours ]; then bytes=$ours_bytes; else bytes=$(stat -c %s "$work/$tool.png"); fi
  printf '%-9s wall %s  user %s  %6.1f MB (%.2fx ours)  wall %.2fx ours\n' "$tool" "$(stats "$tool" 1)" \
    "$(stats "$tool" 2)" "$(echo "$bytes / 1000000" | bc -l)" "$(echo "$bytes / $ours_bytes" | bc -l)" \
    "$(echo "$(median "$tool" 1) / $(median ours 1)" | bc -l)"
done
