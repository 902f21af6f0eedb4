#!/usr/bin/env bash
# Times velmora-cli's zoom burst of a picture side by side with GEGL's
# gegl:motion-blur-zoom and G'MIC's blur_radial when those tools are installed
# (timing peers only), prints the ratios, and velmora-cli's peak memory against
# the decoded picture (4 bytes a pixel). Medians of RUNS runs (default 5) of
# the whole process, the tools taking turns: wall time, and user CPU time,
# which a machine busy with other work disturbs less; and the median and range
# of the peer's wall-time ratio within each round of turns.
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
# Each tool's log of "wall user peak-KB" lines; the tools take turns run by
# run, so a machine whose load drifts over minutes slows them alike.
log_of() { echo "$out/$1.log"; }
run_once() {
  local name=$1
  shift
  /usr/bin/time -a -o "$(log_of "$name")" -f '%e %U %M' "$@" >/dev/null 2>&1
}
# Each round's wall-time ratio of a peer to velmora-cli, as "median (min-max)":
# the runs of one round are seconds apart, so a drifting machine moves both.
round_ratios() {
  paste -d ' ' "$(log_of "$1")" "$(log_of velmora)" | awk '{print $1 / $4}' | sort -n |
    awk '{v[NR] = $1} END {printf "%.1fx (%.1f-%.1fx)", v[int((NR + 1) / 2)], v[1], v[NR]}'
}
# name -> "median-wall median-user max-peak-KB"
summary() {
  local log
  log=$(log_of "$1")
  echo "$(awk '{print $1}' "$log" | median) $(awk '{print $2}' "$log" | median) $(awk '{print $3}' "$log" | sort -n | tail -1)"
}

compare() {
  local picture=$1 size pixels v vu vm use_gegl=false use_gmic=false
  size=$(djpeg "$picture" | pnmfile | awk '{print $4 "x" $6}' || true)  # djpeg may end on a closed pipe
  pixels=$(echo "$size" | awk -F x '{print $1 * $2}')
  echo "== $picture ($size)"
  [[ " $peers " == *" gegl "* ]] && command -v gegl >/dev/null && use_gegl=true
  [[ " $peers " == *" gmic "* ]] && command -v gmic >/dev/null && use_gmic=true
  rm -f "$out"/*.log
  for _ in $(seq "$runs"); do
    run_once velmora "$cli" zoom "$picture" "$out/velmora.jpg"
    if $use_gegl; then run_once gegl gegl "$picture" -o "$out/gegl.jpg" -- gegl:motion-blur-zoom factor=0.35; fi
    if $use_gmic; then run_once gmic gmic "$picture" blur_radial 2% -o "$out/gmic.jpg"; fi
  done
  read -r v vu vm < <(summary velmora)
  printf 'velmora-cli (defaults, JPEG out):  %7.3f s wall %7.3f s user  peak %d MB = %.2fx the decoded picture  [%s]\n' \
    "$v" "$vu" "$((vm / 1024))" "$(echo "$vm * 1024 / ($pixels * 4)" | bc -l)" "$("$cli" --version | tail -1)"
  if $use_gegl; then
    read -r g gu _ < <(summary gegl)
    printf 'GEGL motion-blur-zoom 0.35:        %7.3f s wall %7.3f s user  (%.1fx velmora wall, %.1fx user; round by round %s)\n' \
      "$g" "$gu" "$(echo "$g / $v" | bc -l)" "$(echo "$gu / $vu" | bc -l)" "$(round_ratios gegl)"
  elif [[ " $peers " == *" gegl "* ]]; then
    echo "GEGL: not installed (apt-get install gegl)"
  fi
  if $use_gmic; then
    read -r m mu _ < <(summary gmic)
    printf "G'MIC blur_radial 2%%:              %7.3f s wall %7.3f s user  (%.1fx velmora wall, %.1fx user; round by round %s)\n" \
      "$m" "$mu" "$(echo "$m / $v" | bc -l)" "$(echo "$mu / $vu" | bc -l)" "$(round_ratios gmic)"
  elif [[ " $peers " == *" gmic "* ]]; then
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
