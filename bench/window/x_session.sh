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

# The id of the main window of the velmora process PID, once it is mapped and
# answers pings (openbox has framed it); empty after 10 s without one.
velmora_window() {
    local id= _
    for _ in $(seq 100); do
        id=$(xdotool search --all --pid "$1" --name '^Velmora$' 2>/dev/null | while read -r w; do
            xprop -id "$w" WM_PROTOCOLS 2>/dev/null | grep -q _NET_WM_PING && echo "$w"; done | head -1) || true
        [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}
