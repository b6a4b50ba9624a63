#!/bin/sh
# Builds the Debian package as a packager would (cpack -G DEB in the build folder), checks what it
# declares, unpacks it with dpkg -x into a throw-away root and runs the installed tools there.
# Usage: debian_package.sh <build folder> <build bin folder>
set -eu
build=$(cd "$1" && pwd)
built=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
set -- "$work"/out/kezplayground_*.deb
[ -f "$1" ] || fail "cpack wrote no kezplayground_*.deb"
deb=$1
echo "package: $(basename "$deb"), $(($(wc -c <"$deb") / 1024)) KiB"

# The libraries the binaries link, each by the Debian package that holds it, and Mesa's drivers.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for p in libqt6widgets6 libqt6gui6 libqt6core6 libbullet3.24 libjpeg62-turbo libpng16-16 libphysfs1 libglu1-mesa libopengl0 \
         libegl1 libgl1-mesa-dri libc6; do
  case ", $depends," in
    *", $p "* | *", $p,"*) ;;
    *) fail "the package does not depend on $p" ;;
  esac
done

dpkg -x "$deb" "$work/root"
for f in usr/bin/kezplayground usr/lib/kezplayground/kezplayground usr/share/applications/kezplayground.desktop \
         usr/share/icons/hicolor/48x48/apps/kezplayground.png usr/share/mime/packages/kezplayground.xml; do
  [ -e "$work/root/$f" ] || fail "the package has no /$f"
done
# Stripped programs: the package carries no debugging sections.
if objdump -h "$work/root/usr/lib/kezplayground/kezrender" | grep -q '\.debug_info'; then
  fail "kezrender in the package is not stripped"
fi
sh "$here/installed_tools.sh" "$work/root/usr" "$built"
