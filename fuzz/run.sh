#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for SECONDS (default 60).
# The corpus grows in BUILD/fuzz-corpus/<target>/ from run to run (the seeds
# in fuzz/seeds/<target>/ are read, never written). Any input that crashes,
# leaks, times out or runs out of memory is left in tests/regressions/<target>/,
# where the test_hostile_inputs tests replay it: give it a name that says what
# it broke, fix the fault, and commit both.
#   fuzz/run.sh [SECONDS] [TARGET...]
# VELMORA_FUZZ_BUILD names the build folder (default build-fuzz, shared with
# scripts/fuzz-smoke.sh). Exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2; }
shift $(( $# > 0 ? 1 : 0 ))
dir=${VELMORA_FUZZ_BUILD:-build-fuzz}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

fuzz/configure.sh "$dir"
grep -q '^VELMORA_HAVE_LIBFUZZER:INTERNAL=1' "$dir/CMakeCache.txt" ||
  { echo "$dir: clang with libFuzzer is needed (the targets were built with a plain main)" >&2; exit 1; }
cmake --build "$dir" --parallel 2 --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside the system's decoder libraries, not ours: see the file.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/lsan.supp}

failed=()
for target in "${targets[@]}"; do
  corpus="$dir/fuzz-corpus/$target"
  regressions="tests/regressions/$target"
  log="$dir/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$regressions" "$(dirname "$log")"
  seeds=()
  [ -d "fuzz/seeds/$target" ] && seeds=("fuzz/seeds/$target")
  before=$(find "$regressions" -type f | wc -l)
  echo "== $target: ${seconds}s"
  status=0
  "$dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$regressions/" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  # A summary: runs, speed, coverage, corpus, memory.
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" |
    sed 's/^stat:://' | tr '\n' ' '
  grep -E '#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9/]+[a-zA-Z]*' || true
  mkdir -p "$regressions"  # another run's clean-up may have removed it meanwhile
  after=$(find "$regressions" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
    grep -E 'ERROR|SUMMARY|check failed|Test unit written' "$log" | head -n 20 || true
    echo "FOUND: $target (inputs kept in $regressions/, log $log)" >&2
    failed+=("$target")
  fi
done

# No empty folders for the targets that found nothing; other runs' folders are left alone.
for target in "${targets[@]}"; do rmdir "tests/regressions/$target" 2>/dev/null || true; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) found something: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no crash in ${#targets[@]} targets, ${seconds}s each"
