#!/usr/bin/env bash
# Remakes the README's pictures from the real window under a virtual X server,
# and a before/after pair with the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
photo=${1:-tests/photos/Sony_D700.jpg}
out=docs/screenshots
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (apt-get install xvfb xauth)" >&2; exit 1; }
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target velmora-screenshots
mkdir -p "$out"
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x900x24" build/velmora-screenshots "$photo" "$out"
cp "$photo" "$out/before.jpg"
build/velmora-cli zoom "$photo" "$out/after.jpg" --spot 250,200 --length 0.6 --radius 0.03 --chromatic 0.6 --twist 2
