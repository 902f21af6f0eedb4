#!/usr/bin/env bash
# Compiles every core/*/*.cpp and cli/*.cpp for aarch64 (compile only, nothing
# is linked): proves that the core and the command-line tool build with only
# the scalar kernels on a processor without the x86 vector units.
#   scripts/cross-check.sh [compiler]     (default aarch64-linux-gnu-g++)
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=${1:-aarch64-linux-gnu-g++}
command -v "$compiler" >/dev/null || { echo "cross-check: $compiler not found (scripts/deps.sh installs it)" >&2; exit 1; }

# The image libraries' headers (jpeglib.h, png.h, tiffio.h, webp, libheif)
# are taken from the host: Debian has no aarch64 -dev packages installed
# here. Their per-architecture configuration headers (jconfig.h, tiffconf.h)
# live in /usr/include/x86_64-linux-gnu; they describe type sizes that are the
# same on both 64-bit little-endian targets, which is good enough for a check
# that only compiles. -idirafter puts both after the cross compiler's own
# headers, so its C and C++ library is the one used.
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wno-unused-parameter -Werror
       -DVELMORA_VERSION='"cross-check"' -Icore
       -idirafter /usr/include -idirafter /usr/include/x86_64-linux-gnu)

status=0
printf '%s\n' core/*/*.cpp cli/*.cpp |
  xargs -P "$(nproc)" -I{} sh -c '"$0" "$@" {} || { echo "cross-check: {} failed" >&2; exit 1; }' \
    "$compiler" "${flags[@]}" || status=1
if [ "$status" = 0 ]; then
  echo "cross-check: $(ls core/*/*.cpp cli/*.cpp | wc -l) files compile for $("$compiler" -dumpmachine)"
fi
exit "$status"
