#!/bin/sh
# Builds the image prefetch with its decoders and the content search path under ThreadSanitizer
# (clang) and runs tests/materials/tsan_image_prefetch.cpp on images in a pk3 archive and in loose
# files. Takes about a minute. Usage: scripts/tsan-image-prefetch.sh [work folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build-tsan}
mkdir -p "$work/content/textures/loose"
count=24
python3 - "$work/content" "$count" <<'EOF'
import struct, sys, zipfile
folder, count = sys.argv[1], int(sys.argv[2])
def tga(r, g, b, side=64):
    return struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, side, side, 24, 0) + bytes([b, g, r]) * (side * side)
with zipfile.ZipFile(folder + '/pics.pk3', 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(count):
        z.writestr('textures/zip/p%d.tga' % i, tga(i, 7, 255 - i))
for i in range(count):
    open(folder + '/textures/loose/p%d.tga' % i, 'wb').write(tga(i, 9, 255 - i))
EOF
src=$root/src
clang++-14 -std=c++20 -g -O1 -fsanitize=thread -I"$src" -o "$work/tsan_image_prefetch" \
  "$root/tests/materials/tsan_image_prefetch.cpp" "$src/materials/ImagePrefetch.cpp" "$src/materials/Textures.cpp" \
  "$src/materials/DDS.cpp" "$src/GlobalUnits/Kez_Global.cpp" "$src/GlobalUnits/OpenGL15.cpp" \
  "$src/GlobalUnits/math3d.cpp" "$src/platform/FileSystem.cpp" "$src/platform/ContentSearch.cpp" \
  "$src/platform/MessageBox.cpp" -lGL -lGLU -lEGL -ljpeg -lphysfs -lpthread
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$work/tsan_image_prefetch" "$work/content" "$count"
