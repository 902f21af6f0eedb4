#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the release build's whole suite, then the engine, look and stretch
#      tests again with the scalar kernels forced (both must pass: same bytes);
#   2. the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the engine and make tests under ThreadSanitizer;
#   4. a few seconds of each fuzz target.
# Set VELMORA_QUICK=1 to run stage 1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
scripts/deps.sh

stage() { printf '\n=== %s ===\n' "$*"; }

stage "release build and tests"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs"

stage "scalar kernels forced"
VELMORA_FORCE_SCALAR=1 ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs" -R 'Engine|Zoom|Look|View|Resample|Stretch'

[ "${VELMORA_QUICK:-0}" = 1 ] && exit 0

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DVELMORA_SANITIZE='address;undefined' -DVELMORA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 600 -j "$jobs"

stage "ThreadSanitizer: engine and make"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DVELMORA_SANITIZE=thread -DVELMORA_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure --timeout 600 -j "$jobs" -R 'Engine|Zoom|Make'

stage "fuzz targets"
scripts/fuzz-smoke.sh 5
