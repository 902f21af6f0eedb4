#!/usr/bin/env bash
# Builds the release (the window and the tool only) and its Debian package in
# build-package/, then checks the package with lintian when it is installed:
#   scripts/package.sh && sudo apt-get install ./build-package/velmora_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
scripts/deps.sh --run
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
(cd "$dir" && cpack -G DEB >/dev/null)
package=$(ls "$dir"/velmora_*.deb)
if command -v lintian >/dev/null; then
  lintian --fail-on error "$package"
fi
echo "$package"
