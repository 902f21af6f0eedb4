#!/usr/bin/env bash
# Installs a Velmora package with apt-get, uses what it installed, purges it,
# and checks that none of its files is left:
#   scripts/check-package.sh build-package/velmora_1.0.0_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
package=$(realpath "$1")
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

lintian --fail-on error "$package"
if dpkg-query -W -f='${Status}' velmora 2>/dev/null | grep -q "ok installed"; then
  echo "check-package: velmora is installed already; remove it first" >&2
  exit 1
fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "$package" >/dev/null
dpkg -L velmora > "$scratch/files"
purge() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -q velmora >/dev/null; }
trap 'purge; rm -rf "$scratch"' EXIT

/usr/bin/velmora-cli --version
/usr/bin/velmora-cli zoom --quiet tests/photos/no_exif.jpg "$scratch/burst.png" --size 320
file_type=$(head -c 8 "$scratch/burst.png" | od -An -tx1 | tr -d ' \n')
[ "$file_type" = 89504e470d0a1a0a ] || { echo "check-package: the zoom wrote no PNG" >&2; exit 1; }
man -w velmora-cli
for completion in /usr/share/bash-completion/completions/velmora-cli /usr/share/zsh/vendor-completions/_velmora-cli \
  /usr/share/fish/vendor_completions.d/velmora-cli.fish; do
  [ -s "$completion" ] || { echo "check-package: $completion is missing" >&2; exit 1; }
done
bash -n /usr/share/bash-completion/completions/velmora-cli
# A package built without the window (VELMORA_GUI=OFF) holds the tool alone.
if grep -qx /usr/bin/velmora "$scratch/files"; then
  /usr/bin/velmora --version
  man -w velmora
  desktop-file-validate /usr/share/applications/org.example.velmora.desktop
fi

purge
trap 'rm -rf "$scratch"' EXIT
left=0
while IFS= read -r path; do
  # The folders the package shares with others (/usr, /usr/bin, ...) stay.
  if [ -e "$path" ] && ! [ -d "$path" ]; then echo "check-package: $path is left after the purge" >&2; left=1; fi
  if [ -d "$path" ] && [[ "$path" == */velmora* ]]; then echo "check-package: $path is left after the purge" >&2; left=1; fi
done < "$scratch/files"
[ "$left" = 0 ]
echo "check-package: installed, used and purged $(basename "$package"); nothing left"
