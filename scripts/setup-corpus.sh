#!/bin/sh
# Installs Debian's OpenArena content and unpacks it into one content folder (later archives
# override earlier ones, as the game engine orders them): the real-world test corpus.
# Usage: scripts/setup-corpus.sh [target folder]   (default: build/openarena)
set -eu
target=${1:-"$(dirname "$0")/../build/openarena"}
packages="openarena-081-maps openarena-085-data openarena-088-data openarena-081-textures openarena-data openarena-081-misc unzip"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
if [ -f "$target/.unpacked" ]; then exit 0; fi
mkdir -p "$target"
for pk3 in $(ls /usr/share/games/openarena/baseoa/*.pk3 | sort); do
  unzip -qq -o "$pk3" -d "$target" -x '*.wav' '*.ogg' '*.md3' '*.skin' '*.cfg' '*.qvm' '*.roq' 2>/dev/null || true
done
touch "$target/.unpacked"
echo "OpenArena content unpacked in $target"
