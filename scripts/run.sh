#!/usr/bin/env bash
# Installs what is missing, builds Velmora and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
exec build/velmora "$@"
