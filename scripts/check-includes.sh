#!/usr/bin/env bash
# Fails when core/'s includes form a loop, between its files or between its
# folders. A header and its .cpp count as one node, so X.cpp -> Y.h -> X.h is
# a loop as much as X.h -> Y.h -> X.h: a piece that needs what needs it.
#   scripts/check-includes.sh
set -euo pipefail
cd "$(dirname "$0")/../core"

# "from to" lines: the including node and the included one, for the files
# (level file) or their folders (level folder).
edges() {
  local level=$1 file include from to
  git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' '*.inc' | while read -r file; do
    sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/p' "$file" | while read -r include; do
      [ -e "$include" ] || continue  # not one of core's own
      from=${file%.*} to=${include%.*}
      if [ "$level" = folder ]; then from=${from%%/*} to=${to%%/*}; fi
      [ "$from" != "$to" ] && echo "$from $to"
    done
  done
}

status=0
for level in file folder; do
  if ! report=$(edges "$level" | sort -u | tsort 2>&1 >/dev/null); then
    echo "check-includes: the includes between core's ${level}s form a loop:" >&2
    sed -n 's/^tsort: //p' <<<"$report" | grep -v 'input contains a loop' >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "check-includes: no include loops in core/"
exit "$status"
