# Sourced by the window benchmarks: a work folder and a virtual X server
# with openbox for the real window; all of it goes when the script exits.
#
#   start_x_session NAME   makes $work, starts the server on a free display,
#                          exports DISPLAY; x_pids+=(PID) adds a process to end
x_pids=()
x_cleanup() {
    for pid in "${x_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -z "${work:-}" ] || rm -rf "$work"
}
start_x_session() {
    local tool
    for tool in Xvfb openbox; do
        command -v "$tool" >/dev/null || { echo "$1: $tool is missing (scripts/deps.sh --bench)" >&2; exit 1; }
    done
    work=$(mktemp -d -t "velmora-$1.XXXXXX")
    trap x_cleanup EXIT
    # The server picks a free display and writes its number.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    x_pids+=($!)
    local _
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    [ -s "$work/display" ] || { echo "$1: the X server did not start" >&2; exit 1; }
    export DISPLAY=:$(tr -d '\n' <"$work/display")
    openbox >/dev/null 2>&1 &
    x_pids+=($!)
    sleep 1
}
