#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz (or $VELMORA_FUZZ_BUILD) and runs each one for SECONDS
# (default 5) over a scratch copy of its seeds. Fails on the first crash,
# leak, sanitizer report or timeout; the crashing input is left in
# build-fuzz/fuzz-artifacts/<target>/.
#   scripts/fuzz-smoke.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }
dir=${VELMORA_FUZZ_BUILD:-build-fuzz}

fuzz/configure.sh "$dir"

targets=()
for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build "$dir" --parallel 2 --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside the system's decoder libraries, not ours: see the file.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/lsan.supp}

for target in "${targets[@]}"; do
  corpus="$scratch/$target"
  artifacts="$dir/fuzz-artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  [ -d "fuzz/seeds/$target" ] && cp fuzz/seeds/"$target"/* "$corpus"/
  echo "== $target: ${seconds}s"
  if ! "$dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" >"$scratch/$target.log" 2>&1; then
    tail -n 60 "$scratch/$target.log"
    echo "FAILED: $target (input kept in $artifacts)" >&2
    exit 1
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$scratch/$target.log" | tr '\n' ' '
  echo
done
echo "fuzz smoke: no crash in ${#targets[@]} targets"
