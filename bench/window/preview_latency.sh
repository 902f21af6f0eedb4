#!/usr/bin/env bash
# The live preview and the open as a user sees them: the real program under
# Xvfb + openbox, input faked and the screen watched by screen_watch.cpp.
#
#   bench/window/preview_latency.sh [BUILD_DIR] [PHOTO] [ROUNDS]
#
# For a window of 1500 x 900 and one of 1920 x 1080 (client area), in turn:
#   open    File > Open of PHOTO: from the Return in the dialog to the first
#           view (most of a row of the picture's place changed), and to the
#           screen's last change (the whole picture shown)
#   jump    the spot marker dragged 60 pixels in one move: from the move to
#           the screen's last change (the exact frame)
#   drag    20 moves of 6 pixels, 16 ms apart: from the last move to the
#           screen's last change
#   resize  the window from 200 x 120 smaller to its size in one step: to
#           the screen's last change (the exact frame of the new size)
# Each line gives the median and the range over ROUNDS (default 9). With
# BASE_BUILD=DIR a second program (labelled base) is measured too, round by
# round in turn with this one, so that a machine busy with other work weighs
# on both alike. The programs run on two processors for the two-core figure:
# VELMORA_CPUS=2,3 (the default). PHOTO defaults to a 6000 x 4000 JPEG made from a shared camera
# photo with grain. Needs Xvfb, openbox, xdotool, ImageMagick and libxcb with
# its XTest part.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${3:-9}
cpus=${VELMORA_CPUS:-2,3}
# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"  # velmora_window
work=$(mktemp -d /tmp/velmora-latency.XXXXXX)
display=:$((70 + RANDOM % 20))
pids=()
declare -A window pid
cleanup() {
    for p in "${pid[@]}" "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb openbox xdotool convert; do
    command -v "$tool" >/dev/null || { echo "preview_latency.sh: $tool is missing" >&2; exit 1; }
done
photo=${2:-}
if [ -z "$photo" ]; then
    photo=$work/big.jpg
    convert "$root/../shared/photos/$(ls "$root/../shared/photos" | grep -i '\.jpe\?g$' | head -1)" \
        -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -quality 92 "$photo"
fi
c++ -O2 -std=c++20 "$root/bench/window/screen_watch.cpp" -lxcb -lxcb-xtest -o "$work/screen_watch"

export DISPLAY=$display LANG=C.UTF-8 LC_ALL=C.UTF-8
Xvfb "$display" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

results=$work/results.txt
: >"$results"

# Programs to compare, interleaved round by round: BUILD_DIR, and the
# folder in BASE_BUILD when given (labelled "base").
builds=("$build")
labels=(this)
if [ -n "${BASE_BUILD:-}" ]; then
    builds+=("$(cd "$BASE_BUILD" && pwd)")
    labels+=(base)
fi

start_window() {  # start_window LABEL DIR W H: an empty window of that client size at (0, 0)
    taskset -c "$cpus" "$2/velmora" >"$work/velmora-$1.log" 2>&1 &
    pid[$1]=$!
    local id
    id=$(velmora_window "${pid[$1]}")
    [ -n "$id" ] || { echo "preview_latency.sh: the window did not appear" >&2; exit 1; }
    window[$1]=$id
    xdotool windowsize "$id" "$3" "$4" 2>/dev/null || true
    xdotool windowmove "$id" 0 0 2>/dev/null || true
    sleep 1
    front "$1"
    read -r wx wy < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
}

front() { timeout 3 xdotool windowactivate --sync "${window[$1]}" >/dev/null 2>&1 || true; sleep 0.3; }

# A program that went away is told and the run goes on without its figures.
alive() {
    kill -0 "${pid[$1]}" 2>/dev/null && return 0
    echo "preview_latency.sh: $1 ($2) is gone; the end of its log:" >&2
    tail -5 "$work/velmora-$1.log" >&2
    return 1
}

stop_window() {
    kill "${pid[$1]}" 2>/dev/null || true
    wait "${pid[$1]}" 2>/dev/null || true
}

watch() { "$work/screen_watch"; }

open_photo() {  # open_photo LABEL: File > Open, typed into the dialog
    front "$1"
    xdotool key --clearmodifiers ctrl+o
    sleep 1.5
    xdotool type --clearmodifiers --delay 1 "$photo"
    sleep 0.3
}

measure() {  # measure W H
    local w=$1 h=$2 size="$1x$2" i b
    # -- open, a fresh window each round
    for round in $(seq "$rounds"); do
        for i in "${!builds[@]}"; do
            b=${labels[$i]}
            start_window "$b" "${builds[$i]}" "$w" "$h"
            open_photo "$b"
            # A row near the top: above the dialog, inside the picture once it shows.
            printf 'markrow %d %d %d\nkey 36\ndiffers first 10000\nregion %d %d %d %d\nwatch whole 1000 15000\n' \
                $((wy + 60)) $((wx + w / 4)) $((wx + 3 * w / 4)) "$wx" "$wy" "$w" "$h" | watch |
                awk -v s="$size" -v b="$b" '$1 == "first" {print b, s, "open_first_view", $2}
                    $1 == "whole" {print b, s, "open_whole", ($3 < 0 ? -1 : $3)}' >>"$results"
            alive "$b" "${builds[$i]}" || true
            stop_window "$b"
        done
    done

    # -- the live preview: one window per program, brought to the front in turn
    for i in "${!builds[@]}"; do
        b=${labels[$i]}
        start_window "$b" "${builds[$i]}" "$w" "$h"
        open_photo "$b"
        xdotool key Return
        sleep 3
        xdotool key --clearmodifiers ctrl+shift+p
        sleep 3
    done
    read -r left top right bottom < <(echo "locate $wx $wy $w $h" | watch)
    local cx=$(((left + right) / 2)) cy=$(((top + bottom) / 2))
    local region="region $left $top $((right - left)) $((bottom - top))"
    for round in $(seq "$rounds"); do
        for i in "${!builds[@]}"; do
            b=${labels[$i]}
            alive "$b" "${builds[$i]}" || continue
            front "$b"
            xdotool windowsize "${window[$b]}" "$w" "$h" 2>/dev/null || true
            sleep 1
            {
                echo "$region"
                echo "press $cx $cy"
                echo "watch settle 500 5000"
                echo "move $((cx + 60)) $cy"
                echo "watch jump 500 5000"
                echo "move $cx $cy"
                echo "watch jump 500 5000"
                for step in $(seq 20); do
                    echo "move $((cx + step * 6 - 60)) $cy"
                    echo "sleep 16"
                done
                echo "watch drag 500 5000"
                echo "move $cx $cy"
                echo "release $cx $cy"
                echo "watch settle 500 5000"
            } | watch | awk -v s="$size" -v b="$b" '$1 == "jump" || $1 == "drag" {print b, s, $1, $3}' >>"$results"
            # -- resize: from smaller to the size in one step
            xdotool windowsize "${window[$b]}" $((w - 200)) $((h - 120)) 2>/dev/null || true
            sleep 2
            printf 'region %d %d %d %d\nresize %d %d %d\nwatch resize 700 10000\n' "$wx" "$wy" "$w" "$h" \
                "${window[$b]}" "$w" "$h" | watch | awk -v s="$size" -v b="$b" '{print b, s, $1, $3}' >>"$results"
        done
    done
    for i in "${!builds[@]}"; do
        alive "${labels[$i]}" "${builds[$i]}" || true
        stop_window "${labels[$i]}"
    done
}

measure 1500 900
measure 1920 1080

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    build, size, what, ms = line.split()
    if float(ms) >= 0:
        rows.setdefault((size, what, build), []).append(float(ms))
print(f"{'window':<10} {'what':<16} {'program':<6} {'n':>3} {'median ms':>10} {'range ms':>16}")
for (size, what, build), values in sorted(rows.items()):
    print(f"{size:<10} {what:<16} {build:<6} {len(values):3d} {statistics.median(values):10.1f} "
          f"{min(values):7.1f}..{max(values):<7.1f}")
PY
