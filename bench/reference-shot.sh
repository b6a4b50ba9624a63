#!/bin/sh
# One picture of a level by the reference Quake 3 engine (Debian ioquake3 + openarena, renderer
# opengl1, software GL under Xvfb), from a given eye, to set beside ours. The view matches
# kezrender's: the same size, the same horizontal field of view (ours is 45 degrees vertical), no
# HUD and no weapon. The engine's TGA screenshot becomes a PNG.
# Usage: bench/reference-shot.sh <level> <x:y:z:yaw> <out.png> [<W>x<H>]
#   x, y, z in Quake 3 axes (z up): where the player is put (a player start), yaw in degrees.
#   setviewpos sends the player off at 400 units/s along its heading (the engine's teleport), so
#   the picture is taken once it has come to rest, about a hundred units on, and the script prints
#   that eye as "<x>,<y>,<z>,<yaw>" (kezrender --view takes it: ours from the same eye), or a
#   line "SKIP: ...".
set -eu
[ $# -ge 3 ] || { echo "usage: bench/reference-shot.sh <level> <x:y:z:yaw> <out.png> [<W>x<H>]" >&2; exit 2; }
level=$1 out=$3 size=${4:-860x533}
IFS=: read -r x y z yaw <<END
$2
END
w=${size%x*} h=${size#*x}
if [ ! -x /usr/games/openarena ]; then
  echo "SKIP: the reference engine is not installed (bench/reference.sh installs it)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/baseoa"
# Our vertical 45 degrees as the engine's horizontal field of view at this aspect.
fov=$(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.2f", 2 * atan2(sin(0.3927) / cos(0.3927) * w / h, 1) * 57.29578 }')
{
  echo "cg_draw2D 0; cg_drawGun 0; cg_fov $fov"
  echo "setviewpos $x $y $z $yaw"
  echo "wait 60"
  echo "viewpos"
  echo "screenshot view"
  echo "wait 10"
  echo "quit"
} >"$work/home/baseoa/shot.cfg"
LIBGL_ALWAYS_SOFTWARE=1 timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" /usr/games/openarena \
  +set fs_homepath "$work/home" +set com_homepath . +set r_mode -1 +set r_customwidth "$w" \
  +set r_customheight "$h" +set r_fullscreen 0 +set s_initsound 0 +set net_enabled 0 +set cl_allowDownload 0 \
  +set com_introplayed 1 +set cl_renderer opengl1 +set sv_pure 0 +set g_doWarmup 0 +set bot_enable 0 \
  +set con_notifytime 0 \
  +devmap "$level" +wait 100 +exec shot.cfg >"$work/engine.log" 2>&1 || true
# viewpos prints "(x y z) : yaw" of the eye.
eye=$(sed -n 's/^(\(-*[0-9]*\) \(-*[0-9]*\) \(-*[0-9]*\)) : \(-*[0-9]*\).*/\1,\2,\3,\4/p' "$work/engine.log" | tail -1)
tga="$work/home/baseoa/screenshots/view.tga"
if [ ! -s "$tga" ] || [ -z "$eye" ]; then
  echo "SKIP: the engine wrote no screenshot"
  tail -5 "$work/engine.log" >&2
  exit 0
fi
# TGA (uncompressed, 24 bits, rows bottom up) to PNG, with the standard library only.
python3 - "$tga" "$out" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
idlen, cmaptype, kind = data[0], data[1], data[2]
w, h, bits, desc = struct.unpack("<HHBB", data[12:18])
if kind != 2 or cmaptype != 0 or bits not in (24, 32):
    sys.exit("unexpected TGA: type %d, %d bits" % (kind, bits))
step = bits // 8
pixels = data[18 + idlen:]
rows = []
for r in range(h):
    src = r if desc & 0x20 else h - 1 - r
    row = pixels[src * w * step:(src + 1) * w * step]
    rgb = bytearray(w * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = row[2::step], row[1::step], row[0::step]
    rows.append(b"\0" + bytes(rgb))
def chunk(tag, body):
    return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
EOF
echo "$eye"
