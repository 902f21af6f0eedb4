#!/usr/bin/env bash
# The window's stalls while it works on a big photo, as a user feels them:
# the real program under Xvfb + openbox, driven with xdotool, while a probe
# pings its window every 50 ms (window_ping.cpp). Each operation's longest
# unanswered ping is the longest time the window could not paint or answer.
#
#   bench/window/stalls.sh [BUILD_DIR] [PHOTO]
#
# Operations: open (File > Open), make at full size, save as JPEG, PNG, TIFF
# and WebP, copy, and another program's paste of image/png (xclip) and
# image/bmp. PHOTO defaults to a 6000 x 4000 JPEG made from a shared camera
# photo, with grain. Needs Xvfb, openbox, xdotool, xclip, xprop, ImageMagick and libxcb
# (scripts/deps.sh --bench); with gdb, two check rows come first: the ping's
# answer to a window thread held 300 ms by gdb, beside gdb's attach alone, so
# the table shows that a stall of that thread is what the pings see.
#
# With STALLS_SHOTS=DIR the screen is saved there during and after the make
# and each save (make-during.png, save-png-after.png, ...), with the saved
# files (out.jpg, ...), to be looked at and checked, and the pings and the
# operations' times (pings.txt, marks.txt: wall-clock milliseconds). A
# screenshot keeps the X server busy for tens of milliseconds, which the pings
# then count: take the table from a run without them.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shots=${STALLS_SHOTS:-}
[ -z "$shots" ] || { mkdir -p "$shots"; shots=$(cd "$shots" && pwd); }
for tool in xdotool xclip xprop convert import; do
    command -v "$tool" >/dev/null || { echo "stalls.sh: $tool is missing (scripts/deps.sh --bench)" >&2; exit 1; }
done
# shellcheck source=x_session.sh
. "$root/bench/window/x_session.sh"
start_x_session stalls
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The photo is opened from the work folder, alone there under its name, so
# that the file dialog's completer offers nothing else while it is typed.
photo=$work/big.jpg
if [ -n "${2:-}" ]; then
    cp "$2" "$photo"
else
    # Grain, so that it codes like a camera's photo (7 to 8 MB) and not
    # like a smooth enlargement.
    convert "$root/../shared/photos/$(ls "$root/../shared/photos" | grep -i '\.jpe\?g$' | head -1)" \
        -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -quality 92 "$photo"
fi
c++ -O2 -std=c++20 "$root/bench/window/window_ping.cpp" -lxcb -o "$work/window_ping"

"$build/velmora" >"$work/velmora.log" 2>&1 &
velmora=$!
x_pids+=($velmora)
window=$(velmora_window "$velmora")
[ -n "$window" ] || { echo "stalls.sh: the window did not appear" >&2; exit 1; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
"$work/window_ping" "$window" 50 >"$work/pings.txt" &
pinger=$!
x_pids+=($pinger)
sleep 1

now() { date +%s%3N; }
marks=$work/marks.txt
: >"$marks"
mark() { echo "$1 $2 $3" >>"$marks"; }

wait_until() {  # wait_until SECONDS COMMAND...: polls every 20 ms
    local deadline=$(($(now) + $1 * 1000))
    shift
    until "$@"; do
        if [ "$(now)" -ge "$deadline" ]; then
            echo "stalls.sh: timed out waiting for: $* (screen in ${shots:-.}/timeout.png)" >&2
            import -window root "${shots:-.}/timeout.png" 2>/dev/null || true
            return 1
        fi
        sleep 0.02
    done
}
busy_box_up() { xdotool search --all --onlyvisible --pid "$velmora" --name '処理中です|Working' >/dev/null 2>&1; }
no_busy_box() { ! busy_box_up; }
title_is() { [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]; }
title_has_percent() { xdotool getwindowname "$window" 2>/dev/null | grep -q '%'; }
dialog_up() { xdotool search --all --onlyvisible --pid "$velmora" --name "$1" >/dev/null 2>&1; }

# The screen now, in the background, when STALLS_SHOTS is set.
shot() { [ -z "$shots" ] || { import -window root "$shots/$1.png" 2>/dev/null & }; }

# Types a path into the file dialog that has the focus and accepts it.
answer_file_dialog() {
    wait_until 10 dialog_up "$1"
    sleep 1
    xdotool key --clearmodifiers ctrl+a
    xdotool type --clearmodifiers --delay 1 "$2"
    xdotool key Return
}

# -- the check: gdb holds the window's thread (thread 1) in a sleep while the
# other threads run on; its attach alone stops every thread for a moment.
if command -v gdb >/dev/null; then
    start=$(now)
    gdb -p "$velmora" -batch -ex detach >/dev/null 2>&1 || true
    mark check-gdb-attach-only "$start" "$(now)"
    sleep 1
    start=$(now)
    gdb -p "$velmora" -batch -ex 'thread 1' -ex 'call (int)usleep(300000)' -ex detach >/dev/null 2>&1 || true
    mark check-window-thread-held-300ms "$start" "$(now)"
    sleep 1
fi

# -- open
start=$(now)
xdotool key --clearmodifiers ctrl+o
answer_file_dialog 'Open|開く' "$photo"
opened=$(now)
# The open is over once the window answers a make: the picture is then held.
sleep 3
mark open "$opened" "$(now)"

# -- make at full size
start=$(now)
xdotool key --clearmodifiers ctrl+e
wait_until 10 busy_box_up || true
sleep 0.3
shot make-during
wait_until 120 no_busy_box
wait_until 10 title_is Velmora
mark make "$start" "$(now)"
sleep 0.3
shot make-after
sleep 0.5

# -- save in each format the window writes
for ext in jpg png tif webp; do
    out=$work/out.$ext
    xdotool key --clearmodifiers ctrl+s
    answer_file_dialog 'Save|保存' "$out"
    start=$(now)
    (sleep 0.6 && shot "save-$ext-during") &
    if wait_until 120 test -s "$out"; then
        wait_until 30 no_busy_box
        mark "save-$ext" "$start" "$(now)"
        sleep 0.3
        shot "save-$ext-after"
        [ -z "$shots" ] || cp "$out" "$shots/"
    else
        mark "save-$ext-failed" "$start" "$(now)"
        xdotool key Return  # a message box
    fi
    sleep 0.5
done

# -- copy, then another program's pastes
clipboard_has_png() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png; }
start=$(now)
xdotool key --clearmodifiers ctrl+c
wait_until 60 clipboard_has_png
wait_until 30 no_busy_box
mark copy "$start" "$(now)"
sleep 0.5
for type in png bmp; do
    start=$(now)
    xclip -selection clipboard -t "image/$type" -o >"$work/pasted.$type"
    mark "paste-$type:$(stat -c %s "$work/pasted.$type")B" "$start" "$(now)"
    sleep 0.5
done
sleep 0.3

# Stopped now, the pinger writes a ping still unanswered with its wait so far.
kill "$pinger" 2>/dev/null || true
wait "$pinger" 2>/dev/null || true
[ -z "$shots" ] || cp "$marks" "$work/pings.txt" "$shots/"
# -- the table: per operation its duration and the longest ping
python3 - "$marks" "$work/pings.txt" <<'PY'
import statistics, sys
marks = [l.split() for l in open(sys.argv[1])]
pings = [tuple(map(float, l.split())) for l in open(sys.argv[2]) if l.strip()]
print(f"{'operation':<32} {'seconds':>8} {'pings':>6} {'longest ms':>11} {'median ms':>10}")
for name, start, end in marks:
    start, end = float(start), float(end)
    # A ping sent before the operation that is still unanswered in it counts too.
    inside = [rtt for sent, rtt in pings if sent <= end and sent + rtt >= start]
    longest = max(inside) if inside else float('nan')
    median = statistics.median(inside) if inside else float('nan')
    print(f"{name:<32} {(end - start) / 1000:8.2f} {len(inside):6d} {longest:11.1f} {median:10.1f}")
PY
