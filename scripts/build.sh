#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh DIR [cmake options...] [-- targets...]
# The options are applied on every call, so a folder configured before with
# other options follows the ones given now.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then shift; targets=("$@"); break; fi
  options+=("$1"); shift
done
generator=()
[ -f "$dir/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
cmake -S . -B "$dir" "${generator[@]}" "${options[@]}" >/dev/null
target_options=()
[ ${#targets[@]} -gt 0 ] && target_options=(--target "${targets[@]}")
cmake --build "$dir" --parallel "$(nproc)" "${target_options[@]}"
