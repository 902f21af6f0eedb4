#!/usr/bin/env bash
# Configures the fuzz build in DIR once (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer); fuzz/run.sh and scripts/fuzz-smoke.sh share it.
#   fuzz/configure.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?usage: fuzz/configure.sh DIR}
[ -f "$dir/CMakeCache.txt" ] && exit 0
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_GUI=OFF -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
  -DVELMORA_SANITIZE='address;undefined' >/dev/null
