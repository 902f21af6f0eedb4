#!/usr/bin/env bash
# Checks that every C++ source file matches .clang-format; lists the ones that
# do not and fails. --fix rewrites them in place instead (run it once after a
# merge, then commit).
#   scripts/check-format.sh [--fix] [file...]   (default: every tracked source file)
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
command -v clang-format >/dev/null || { echo "check-format: clang-format not found (scripts/deps.sh installs it)" >&2; exit 1; }

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  # Tracked files plus new ones not yet added, in the folders that hold code.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    'core/*.cpp' 'core/*.h' 'core/*.inc' 'ui/*.cpp' 'ui/*.h' 'ui/*.inc' 'cli/*.cpp' 'cli/*.h' 'app/*.cpp' 'app/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' | sort -u)
fi
[ ${#files[@]} -eq 0 ] && exit 0

if [ "$fix" = 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 16 clang-format -i
  echo "check-format: formatted ${#files[@]} files"
  exit 0
fi

mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' sh {} | sort)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: ${#unformatted[@]} files do not match .clang-format (scripts/check-format.sh --fix rewrites them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
