#!/usr/bin/env bash
# Times velmora-cli's zoom burst of one picture side by side with GEGL's
# gegl:motion-blur-zoom and G'MIC's blur_radial when those tools are installed,
# and prints the ratios. Medians of RUNS runs (default 5).
#   bench/compare.sh PICTURE.jpg [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
picture=${1:?usage: bench/compare.sh PICTURE.jpg [RUNS]}
runs=${2:-5}
cli=${VELMORA_CLI:-build/velmora-cli}
[ -x "$cli" ] || { echo "build first: scripts/build.sh build" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
time_runs() {  # command... -> median seconds
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    echo "$end - $start" | bc -l
  done | median
}

velmora=$(time_runs "$cli" zoom "$picture" "$out/velmora.jpg" --length 0.4)
printf 'velmora-cli (length 0.4, JPEG out): %.3f s  [%s]\n' "$velmora" "$("$cli" --version | tail -1)"

if command -v gegl >/dev/null; then
  gegl_s=$(time_runs gegl "$picture" -o "$out/gegl.jpg" -- gegl:motion-blur-zoom factor=0.35)
  printf 'GEGL motion-blur-zoom 0.35:          %.3f s  (%.1fx velmora)\n' "$gegl_s" "$(echo "$gegl_s / $velmora" | bc -l)"
else
  echo "GEGL: not installed (apt-get install gegl)"
fi
if command -v gmic >/dev/null; then
  gmic_s=$(time_runs gmic "$picture" blur_radial 2% -o "$out/gmic.jpg")
  printf "G'MIC blur_radial 2%%:                %.3f s  (%.1fx velmora)\n" "$gmic_s" "$(echo "$gmic_s / $velmora" | bc -l)"
else
  echo "G'MIC: not installed (apt-get install gmic)"
fi
