#!/bin/sh
# Installs the built Debian package on a fresh Debian 12 system, as a user would, and checks it:
# a minimal bookworm root made by debootstrap, `apt-get install ./kezplayground_*.deb` (apt fetches
# the dependencies the package declares), the installed kezinspect and kezrender on the installed
# Playground, the window started with its desktop entry's command under Xvfb (F12 writes a picture),
# then `apt-get remove --purge` and no file of the package left behind.
# Usage (as root, with network): scripts/check-fresh-install.sh [build folder]   (~5-10 minutes)
# Environment: KEZ_FRESH_ROOT (default: a new temporary folder, removed at the end).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap and chroot need it)"
command -v debootstrap >/dev/null || apt-get install -y -q debootstrap >/dev/null

fresh=${KEZ_FRESH_ROOT:-$(mktemp -d /var/tmp/kez-fresh.XXXXXX)}
mounted=""
cleanup() {
  for m in $mounted; do umount -l "$fresh/$m" 2>/dev/null || true; done
  [ -n "${KEZ_FRESH_ROOT:-}" ] || rm -rf "$fresh"
}
trap cleanup EXIT

echo "building the package"
out=$(mktemp -d)
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { tail -20 "$out/cpack.log"; fail "cpack -G DEB"; }
set -- "$out"/kezplayground_*.deb
[ -f "$1" ] || fail "cpack wrote no package"
deb=$1

if [ ! -x "$fresh/usr/bin/apt-get" ]; then
  echo "making a fresh Debian 12 root in $fresh"
  debootstrap --variant=minbase bookworm "$fresh" http://deb.debian.org/debian >"$out/debootstrap.log" 2>&1 ||
    { tail -20 "$out/debootstrap.log"; fail "debootstrap"; }
fi
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$fresh/$m"
  mounted="$m $mounted"
done
cp /etc/resolv.conf "$fresh/etc/"
cp "$deb" "$fresh/root/"
in_root() { chroot "$fresh" sh -c "$1"; }

echo "installing $(basename "$deb") with apt"
in_root "apt-get update -q >/dev/null && apt-get install -y -q /root/$(basename "$deb")" >"$out/install.log" 2>&1 ||
  { tail -20 "$out/install.log"; fail "apt-get install"; }
echo "  $(grep -c '^Setting up' "$out/install.log") packages set up"

echo "running the installed tools"
in_root "cd /tmp && kezinspect maps/Playground.bsp" | grep -q '"loaded": true' || fail "kezinspect on the installed Playground"
in_root "cd /tmp && kezrender --frames 5 --out /tmp/playground.png maps/Playground.bsp" >"$out/render.log" 2>&1 ||
  { cat "$out/render.log"; fail "kezrender on the installed Playground"; }

echo "starting the window from its desktop entry"
in_root "apt-get install -y -q xvfb xdotool" >"$out/xvfb.log" 2>&1 || fail "installing Xvfb in the fresh root"
cat >"$fresh/root/start-window.sh" <<'SCRIPT'
#!/bin/sh
Xvfb :78 -screen 0 1280x1024x24 >/dev/null 2>&1 &
x=$!
sleep 2
export DISPLAY=:78 XDG_PICTURES_DIR=/tmp/pictures
mkdir -p /tmp/pictures
cd /tmp
command=$(sed -n 's/^Exec=//p' /usr/share/applications/kezplayground.desktop | sed 's/ %[fFuU]//')
$command >/tmp/window.log 2>&1 &
window=$!
sleep 20
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name . | head -1)" 2>/dev/null || true
xdotool key F12
sleep 3
kill $window 2>/dev/null || true
kill $x
ls /tmp/pictures/kez_*.png
SCRIPT
chmod +x "$fresh/root/start-window.sh"
picture=$(in_root /root/start-window.sh 2>/dev/null | head -1) || true
[ -n "$picture" ] && [ -s "$fresh$picture" ] || { cat "$fresh/tmp/window.log"; fail "the window wrote no screenshot"; }
echo "  screenshot: $(wc -c <"$fresh$picture") bytes"

echo "removing the package"
in_root "apt-get remove -y -q --purge kezplayground" >"$out/remove.log" 2>&1 || fail "apt-get remove"
for f in usr/bin/kezplayground usr/lib/kezplayground usr/share/applications/kezplayground.desktop \
         usr/share/mime/packages/kezplayground.xml usr/share/icons/hicolor/48x48/apps/kezplayground.png; do
  [ ! -e "$fresh/$f" ] || fail "/$f is left after removing the package"
done
rm -rf "$out"
echo "fresh install: OK"
