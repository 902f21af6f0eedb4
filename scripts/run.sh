#!/usr/bin/env bash
# Installs what is missing, builds Velmora (the window and the tool only, in
# build-app/) and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --run
scripts/build.sh build-app -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
exec build-app/velmora "$@"
