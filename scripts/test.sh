#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   0. the source format (scripts/check-format.sh), no include loops in core
#      (scripts/check-includes.sh), and the core and CLI
#      compiled for aarch64, scalar kernels only (scripts/cross-check.sh);
#   1. the release build's whole suite; its Debian package checked by lintian,
#      installed with apt-get, used and purged (scripts/check-package.sh); the
#      engine, look, stretch and JPEG tests again with the scalar kernels
#      forced (both must pass: same bytes);
#   2. the whole suite under AddressSanitizer (leak checker on) +
#      UndefinedBehaviorSanitizer;
#   3. the engine and make tests, and the window's background work (open,
#      make, save, copy), under ThreadSanitizer;
#   4. a few seconds of each fuzz target (scripts/fuzz-smoke.sh).
# Each stage's time is printed at the end, then "N passed, 0 failed, K skipped"
# over every ctest run.
#
# Environment:
#   VELMORA_QUICK=1    stage 1 only
#   VELMORA_BUILD=DIR  build folders DIR, DIR-asan, DIR-tsan, DIR-fuzz (default build)
#   VELMORA_GUI=OFF    leave the window and its tests out (default: the project's, ON)
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
build=${VELMORA_BUILD:-build}
options=(-DVELMORA_GUI="${VELMORA_GUI:-ON}")
scripts/deps.sh

timings=()
stage_name=""
stage_start=0
stage() {
  end_stage
  stage_name=$*
  stage_start=$SECONDS
  printf '\n=== %s ===\n' "$stage_name"
}
end_stage() {
  [ -n "$stage_name" ] && timings+=("$(printf '%5ds  %s' $((SECONDS - stage_start)) "$stage_name")")
  stage_name=""
}
report() {
  local status=$?
  end_stage
  printf '\n=== stage times ===\n'
  printf '%s\n' "${timings[@]}"
  printf '%5ds  total\n' "$SECONDS"
  [ "$status" = 0 ] && printf '%d passed, 0 failed, %d skipped\n' "$passed" "$skipped"
  return "$status"
}
passed=0
skipped=0
trap report EXIT

# Runs ctest with the given arguments and adds its results to the totals,
# read from ctest's line per test ("Test #N: name ....   Passed", "***Skipped",
# "***Not Run"): ctest's own "tests passed ... out of N" counts skipped tests
# as passed.
run_ctest() {
  local log status=0 ran_passed ran_skipped total
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log" || status=1
  if [ "$status" = 0 ]; then
    ran_passed=$(grep -cE '^ *[0-9]+/[0-9]+ +Test +#[0-9]+: .* +Passed +[0-9.]+ sec' "$log" || true)
    ran_skipped=$(grep -cE '^ *[0-9]+/[0-9]+ +Test +#[0-9]+: .*\*\*\*(Skipped|Not Run)' "$log" || true)
    total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
    if [ "$((ran_passed + ran_skipped))" -lt "${total:-0}" ]; then
      echo "run_ctest: read $ran_passed passed and $ran_skipped skipped of ${total:-?} tests from ctest's output" >&2
      status=1
    fi
    passed=$((passed + ran_passed))
    skipped=$((skipped + ran_skipped))
  fi
  rm -f "$log"
  return "$status"
}


stage "format, include loops and aarch64 compile check"
scripts/check-format.sh
scripts/check-includes.sh
scripts/cross-check.sh

stage "release build and tests"
# Warnings are errors here, where a warning would otherwise scroll past.
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${options[@]}"
run_ctest --test-dir "$build" --no-tests=error --output-on-failure --timeout 300 -j "$jobs"

stage "Debian package: lintian, install, use, purge"
(cd "$build" && cpack -G DEB >/dev/null)
scripts/check-package.sh "$build"/velmora_*.deb

stage "scalar kernels forced"
VELMORA_FORCE_SCALAR=1 run_ctest --test-dir "$build" --no-tests=error --output-on-failure --timeout 300 -j "$jobs" \
  -L '^(test_engine|test_deep_engine|test_protect_mask|test_deep_masked|test_linear_light|test_looks|test_view_filter|test_resample|test_jpeg_codec)$'

[ "${VELMORA_QUICK:-0}" = 1 ] && exit 0

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
# -g1: line tables for the reports' stack traces, without the full debug
# information that made the sanitizer builds a third slower to compile.
scripts/build.sh "$build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DVELMORA_SANITIZE='address;undefined' -DVELMORA_TESTS=ON -DVELMORA_BENCH=OFF "${options[@]}"
# The tests start velmora-cli, which inherits these and runs sanitized too.
ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest --test-dir "$build-asan" --no-tests=error --output-on-failure --timeout 600 -j "$jobs"

stage "ThreadSanitizer: engine, make and the window's background work (open, make, save, copy)"
dir="$build-tsan"
# Only what this stage runs; the other tests stay unbuilt and unlisted.
tsan_targets=(test_engine test_deep_engine test_protect_mask test_deep_masked test_make_plan test_live_preview test_picture_loader)
[ "${VELMORA_GUI:-ON}" != OFF ] && tsan_targets+=(test_make test_gui_live_preview test_background_work test_intake test_save_copy test_save_deep)
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVELMORA_SANITIZE=thread \
  -DVELMORA_TESTS=ON -DVELMORA_BENCH=OFF "${options[@]}" -- "${tsan_targets[@]}"
# Qt and the libraries under it are not instrumented; see the suppressions file.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/tsan.supp" \
  run_ctest --test-dir "$dir" --no-tests=error --output-on-failure --timeout 600 -j "$jobs" -L "^($(IFS='|'; echo "${tsan_targets[*]}"))\$"

stage "fuzz targets"
VELMORA_FUZZ_BUILD="$build-fuzz" scripts/fuzz-smoke.sh 5
