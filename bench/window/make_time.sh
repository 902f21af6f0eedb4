#!/usr/bin/env bash
# The window's full-size make against velmora-cli's on the same photo, both
# on the same two processors, in turn, so that a machine busy with other work
# weighs on both alike:
#
#   bench/window/make_time.sh BUILD_DIR PHOTO [PAIRS] [CPUS] [first|second]
#
# The window's figure is its status bar's timing of the first (or second)
# full-size make after the photo is opened (velmora_bench_window's
# window_make/after_open or second_after_open, on a virtual X server with
# openbox); the tool's is the time it prints for
# `velmora-cli zoom --threads 2`. Both use the middle slider positions and the
# spot in the middle. PAIRS defaults to 7, CPUS to 2,3. Needs Xvfb, openbox
# and the velmora_bench_window target (cmake --build BUILD_DIR --target
# velmora_bench_window).
set -euo pipefail

build=$(cd "$1" && pwd)
photo=$2
pairs=${3:-7}
cpus=${4:-2,3}
case ${5:-first} in
first) which=after_open ;;
second) which=second_after_open ;;
*) echo "make_time.sh: first or second, not ${5}" >&2; exit 2 ;;
esac
command -v taskset >/dev/null || { echo "make_time.sh: taskset is missing" >&2; exit 1; }
[ -x "$build/velmora_bench_window" ] || { echo "make_time.sh: build velmora_bench_window first" >&2; exit 1; }
# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
start_x_session make-time

window_make() {
    LANG=C.UTF-8 LC_ALL=C.UTF-8 taskset -c "$cpus" "$build/velmora_bench_window" \
        --benchmark_filter="window_make/$which/" --benchmark_min_time=0.01 "$photo" 2>&1 |
        sed -n 's/.*status_bar_s=\([0-9.]*\).*/\1/p'
}
cli_make() {
    LANG=C.UTF-8 LC_ALL=C.UTF-8 taskset -c "$cpus" "$build/velmora-cli" zoom --threads 2 "$photo" "$work/out.jpg" 2>&1 |
        sed -n 's/.*: \([0-9.]*\) sec (.*/\1/p'
}

echo "pair window_s cli_s ratio"
for i in $(seq "$pairs"); do
    # Which goes first alternates, so neither always finds the caches warm.
    if [ $((i % 2)) -eq 1 ]; then
        w=$(window_make)
        c=$(cli_make)
    else
        c=$(cli_make)
        w=$(window_make)
    fi
    [ -n "$w" ] && [ -n "$c" ] || { echo "make_time.sh: a run printed no time" >&2; exit 1; }
    echo "$i $w $c $(python3 -c "print(f'{$w / $c:.3f}')")"
done | tee "$work/pairs.txt"

python3 - "$work/pairs.txt" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l[0].isdigit()]
w = [float(r[1]) for r in rows]
c = [float(r[2]) for r in rows]
q = [float(r[3]) for r in rows]
print(f"window status bar: median {statistics.median(w):.2f} s (range {min(w):.2f}-{max(w):.2f})")
print(f"velmora-cli:       median {statistics.median(c):.2f} s (range {min(c):.2f}-{max(c):.2f})")
print(f"window/cli:        median of pair ratios {statistics.median(q):.3f} (range {min(q):.3f}-{max(q):.3f}); "
      f"ratio of medians {statistics.median(w) / statistics.median(c):.3f}")
PY
