#!/bin/sh
# Renders the README's pictures into docs/gallery/ with the project's own headless tools: the
# Playground's areas from its player starts (kezrender), three scripted moments (kezplay) and an
# OpenArena level from the corpus (KEZ_OPENARENA_DIR, default build/openarena; skipped if absent),
# and two of its views beside the reference engine's pictures of them (when it is installed).
# Usage: scripts/gallery.sh   (after a build; builds the tools it needs in build/)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/docs/gallery
size=430x266
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target kezrender kezplay kezcontent
mkdir -p "$out"
cd build/bin

render() {  # <picture> <kezrender arguments...>
  name=$1
  shift
  ./kezrender --size $size --out "$out/$name.png" "$@" >/dev/null
  echo "docs/gallery/$name.png"
}
play() {  # <picture> <seconds> <script text>
  printf "$3" | ./kezplay --size $size --seconds "$2" --script - --png "$out/$1.png" >/dev/null
  echo "docs/gallery/$1.png"
}

render playground-start --frames 30 --spawn 0 maps/Playground.bsp
render playground-football --frames 30 --spawn 2 maps/Playground.bsp
render playground-ramps --frames 30 --spawn 3 maps/Playground.bsp
# R to the bowling start, a short run rolls the ball down the lane.
play playground-bowling 4.6 '0 keydown R\n0.1 keyup R\n1.5 keydown shift\n1.5 keydown W\n1.8 keyup W\n1.8 keyup shift\n'
# In the car, driving and steering left under the chase camera.
play playground-car 3.5 '1 invehicle\n1.5 keydown up\n1.5 keydown left\n3 keyup left\n'
# The sandbox: crates, balls and pins thrown from the first start, turning between throws.
play playground-sandbox 3 '0.2 throw crate 300\n0.4 throw football 350\n0.6 throw bowlingball 300\n0.8 turn 15\n0.9 throw pin 300\n1.0 throw crate 400\n1.2 turn -30\n1.3 throw pin 350\n1.4 throw crate 250\n'

corpus=${KEZ_OPENARENA_DIR:-$root/build/openarena}
if [ -f "$corpus/maps/oa_dm1.bsp" ]; then
  render openarena-oa_dm1 --content "$corpus" maps/oa_dm1.bsp
  render openarena-oa_dm1-full-look --content "$corpus" --full-look maps/oa_dm1.bsp
  render openarena-oa_thor --content "$corpus" maps/oa_thor.bsp
  render openarena-oa_thor-full-look --content "$corpus" --full-look maps/oa_thor.bsp
  # Beside the reference engine (bench/reference-shot.sh; skipped when it is not installed): its
  # picture of a player start's view, and ours from the eye where its player came to rest.
  for view in oa_dm1:280:1416:-120:180 oa_thor:1088:272:-32:0; do
    level=${view%%:*}
    eye=$("$root/bench/reference-shot.sh" "$level" "${view#*:}" "$out/compare-$level-reference.png" $size)
    case "$eye" in
      SKIP:* | "") echo "reference picture of $level: ${eye:-failed}" ;;
      *)
        echo "docs/gallery/compare-$level-reference.png"
        render "compare-$level" --content "$corpus" --frames 3 --view "$eye" "maps/$level.bsp"
        render "compare-$level-full-look" --content "$corpus" --frames 3 --full-look --view "$eye" "maps/$level.bsp"
        ;;
    esac
  done
else
  echo "no OpenArena corpus in $corpus (scripts/setup-corpus.sh unpacks it): openarena-oa_dm1.png kept as it was"
fi
