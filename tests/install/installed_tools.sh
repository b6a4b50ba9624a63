#!/bin/sh
# Runs the installed tools as a user would, from a folder of their own with PATH pointing at the
# launchers: kezinspect and kezrender on the installed Playground, a level path relative to the
# user's folder, kezplay's default level, and the window's answer to --help and to a bad option.
# Usage: installed_tools.sh <prefix> <build bin folder>
#   (the prefix holds bin/ and lib/kezplayground/; the build's own tools and content are the reference)
set -eu
prefix=$(cd "$1" && pwd)
built=$(cd "$2" && pwd)
lib=$prefix/lib/kezplayground
fail() { echo "FAIL: $*" >&2; exit 1; }

for f in maps/Playground.bsp scripts/kez.shader Models/pin.KezMesh textures/kez/floor.jpg; do
  [ -f "$lib/$f" ] || fail "$lib/$f was not installed"
done

user=$(mktemp -d)
trap 'rm -rf "$user"' EXIT
mkdir "$user/levels"
cp "$lib/maps/Playground.bsp" "$user/levels/copy.bsp"
cd "$user"
PATH=$prefix/bin:$PATH
export PATH

# The installed level, named relative to the content folder, is found from any folder.
kezinspect maps/Playground.bsp >inspect.json || fail "kezinspect maps/Playground.bsp"
grep -q '"loaded": true' inspect.json || fail "the installed Playground did not load: $(cat inspect.json)"
grep -q "\"file\": \"$lib/maps/Playground.bsp\"" inspect.json || fail "kezinspect read another Playground"
grep -q '"spawnPoints": 4' inspect.json || fail "the installed Playground lost its player starts"
# The same level as in the build tree, with as many textures finding their image.
(cd "$built" && ./kezinspect maps/Playground.bsp) >built.json || fail "the build's kezinspect"
for key in '"counts"' '"texturesWithImage"'; do
  [ "$(grep "$key" inspect.json)" = "$(grep "$key" built.json)" ] ||
    fail "installed and built Playground differ: $(grep "$key" inspect.json) against $(grep "$key" built.json)"
done

# A relative path means the user's folder, for the level and for the picture.
kezinspect levels/copy.bsp >copy.json || fail "kezinspect levels/copy.bsp"
grep -q '"file": "levels/copy.bsp"' copy.json || fail "kezinspect did not read the user's levels/copy.bsp"
kezrender --size 64x48 --frames 2 --out shot.png levels/copy.bsp >render.txt || fail "kezrender: $(cat render.txt)"
[ "$(head -c 8 shot.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "kezrender wrote no PNG into the user's folder"
kezrender --size 64x48 --frames 2 --out "$user/default.png" maps/Playground.bsp >/dev/null || fail "kezrender maps/Playground.bsp"

# kezplay's default level from a folder that has none.
kezplay -s 0.1 >play.json || fail "kezplay without a level"
grep -q "\"level\": \"$lib/maps/Playground.bsp\"" play.json || fail "kezplay did not play the installed Playground"

# The window and its desktop entry, in a build that has the window.
if [ -e "$lib/kezplayground" ]; then
  # The window: usage without needing a display, a bad option refused before any window opens (the
  # toolkit's off-screen platform stands in for a display).
  kezplayground --help | grep -q '^usage: kezplayground' || fail "kezplayground --help"
  status=0
  QT_QPA_PLATFORM=offscreen kezplayground --frobnicate 2>/dev/null || status=$?
  [ "$status" -eq 2 ] || fail "kezplayground --frobnicate gave $status instead of 2"

  # The desktop: the menu entry starts the installed launcher and names an icon that is there.
  desktop=$prefix/share/applications/kezplayground.desktop
  [ -f "$desktop" ] || fail "no desktop entry"
  grep -q '^Exec=kezplayground %f$' "$desktop" || fail "the desktop entry does not start kezplayground with the file"
  [ -x "$prefix/bin/kezplayground" ] || fail "the desktop entry's program is not in $prefix/bin"
  for size in 48 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/kezplayground.png
    [ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
      fail "the ${size}x$size icon is missing or not that size"
  done
  grep -q 'pattern="\*.bsp"' "$prefix/share/mime/packages/kezplayground.xml" || fail "no .bsp file type"
fi
echo "installed tools work from $prefix"
