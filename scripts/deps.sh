#!/usr/bin/env bash
# Installs the Debian packages Velmora needs, when any is missing:
#   scripts/deps.sh        everything: build, run, test, check and fuzz
#   scripts/deps.sh --run  only what building and running the program needs
#   scripts/deps.sh --bench everything, and the window benchmarks' tools
#                          (bench/window/: a virtual X server, a window
#                          manager, input and clipboard tools, gdb)
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools
  libjpeg62-turbo-dev libpng-dev libtiff-dev libwebp-dev libheif-dev
  liblcms2-dev libxcb1-dev
  fonts-droid-fallback qt6-translations-l10n
)
# Tests, benchmarks, the format and cross-compile checks, the fuzz targets, and
# the reference tools the tests compare against (zsh and fish load the
# completions; ImageMagick's mogrify names outputs as --output-dir does).
test_packages=(
  clang libclang-rt-dev libgtest-dev libbenchmark-dev
  libjpeg-turbo-progs libimage-exiftool-perl
  clang-format g++-aarch64-linux-gnu appstream desktop-file-utils man-db lintian
  netpbm libtiff-tools webp libheif-examples imagemagick python3 zsh fish
)

# The real-window measurements in bench/window (an X server, a window manager,
# input, clipboard and screen tools, gdb for the stall check): only with --bench.
bench_packages=(
  xvfb openbox xdotool xclip x11-utils imagemagick gdb libxcb-xtest0-dev
)

packages=("${run_packages[@]}")
[ "${1:-}" = --run ] || packages+=("${test_packages[@]}")
[ "${1:-}" = --bench ] && packages+=("${bench_packages[@]}")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
