#!/usr/bin/env bash
# Times velmora-cli's zoom burst of a picture side by side with GEGL's
# gegl:motion-blur-zoom and G'MIC's blur_radial when those tools are installed
# (timing peers only), prints the ratios, and velmora-cli's peak memory against
# the decoded picture (4 bytes a pixel). Medians of RUNS runs (default 5) of
# the whole process: wall time, and user CPU time, which a machine busy with
# other work disturbs less.
#   bench/compare.sh PICTURE.jpg [RUNS]
#   bench/compare.sh --sizes PHOTO.jpg [RUNS]
# --sizes first scales PHOTO to 2400x1600 and 6000x4000 (netpbm's pnmscale and
# cjpeg, quality 90) and compares on both. PEERS="gmic" (default "gegl gmic")
# leaves a slow peer out.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${VELMORA_CLI:-build/velmora-cli}
[ -x "$cli" ] || { echo "build first: scripts/build.sh build" >&2; exit 1; }
peers=${PEERS:-gegl gmic}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
# command... -> "median-wall median-user max-peak-KB"
time_runs() {
  local log=$out/time.log
  : > "$log"
  for _ in $(seq "$runs"); do
    /usr/bin/time -a -o "$log" -f '%e %U %M' "$@" >/dev/null 2>&1
  done
  echo "$(awk '{print $1}' "$log" | median) $(awk '{print $2}' "$log" | median) $(awk '{print $3}' "$log" | sort -n | tail -1)"
}

compare() {
  local picture=$1 size pixels v vu vm
  size=$(djpeg "$picture" | pnmfile | awk '{print $4 "x" $6}' || true)  # djpeg may end on a closed pipe
  pixels=$(echo "$size" | awk -F x '{print $1 * $2}')
  echo "== $picture ($size)"
  read -r v vu vm < <(time_runs "$cli" zoom "$picture" "$out/velmora.jpg")
  printf 'velmora-cli (defaults, JPEG out):  %7.3f s wall %7.3f s user  peak %d MB = %.2fx the decoded picture  [%s]\n' \
    "$v" "$vu" "$((vm / 1024))" "$(echo "$vm * 1024 / ($pixels * 4)" | bc -l)" "$("$cli" --version | tail -1)"
  if [[ " $peers " != *" gegl "* ]]; then
    :
  elif command -v gegl >/dev/null; then
    read -r g gu _ < <(time_runs gegl "$picture" -o "$out/gegl.jpg" -- gegl:motion-blur-zoom factor=0.35)
    printf 'GEGL motion-blur-zoom 0.35:        %7.3f s wall %7.3f s user  (%.1fx velmora wall, %.1fx user)\n' \
      "$g" "$gu" "$(echo "$g / $v" | bc -l)" "$(echo "$gu / $vu" | bc -l)"
  else
    echo "GEGL: not installed (apt-get install gegl)"
  fi
  if [[ " $peers " != *" gmic "* ]]; then
    :
  elif command -v gmic >/dev/null; then
    read -r m mu _ < <(time_runs gmic "$picture" blur_radial 2% -o "$out/gmic.jpg")
    printf "G'MIC blur_radial 2%%:              %7.3f s wall %7.3f s user  (%.1fx velmora wall, %.1fx user)\n" \
      "$m" "$mu" "$(echo "$m / $v" | bc -l)" "$(echo "$mu / $vu" | bc -l)"
  else
    echo "G'MIC: not installed (apt-get install gmic)"
  fi
}

if [ "${1:-}" = --sizes ]; then
  photo=${2:?usage: bench/compare.sh --sizes PHOTO.jpg [RUNS]}
  runs=${3:-5}
  for size in 2400x1600 6000x4000; do
    djpeg "$photo" | pnmscale -xsize "${size%x*}" -ysize "${size#*x}" | cjpeg -quality 90 > "$out/photo-$size.jpg"
    compare "$out/photo-$size.jpg"
  done
else
  picture=${1:?usage: bench/compare.sh PICTURE.jpg [RUNS] | --sizes PHOTO.jpg [RUNS]}
  runs=${2:-5}
  compare "$picture"
fi
