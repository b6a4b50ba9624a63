#!/bin/sh
# Peak memory of the headless runner and the render tool over short and long runs: a long run must
# need no more memory than a short one (nothing may pile up frame by frame).
# Usage: bench/memory.sh [level ...]   (default maps/Playground.bsp; names resolve in the content folder)
# Environment: KEZ_BUILD_DIR (default build), KEZ_SOAK_SECONDS (long run, play seconds, default 1800),
#              KEZ_SHORT_SECONDS (short run, default 60).
# Prints a Markdown table; the program's peak resident set comes from /usr/bin/time (package time).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KEZ_BUILD_DIR:-$root/build}
bin=$(cd "$build/bin" && pwd)
long=${KEZ_SOAK_SECONDS:-1800}
short=${KEZ_SHORT_SECONDS:-60}
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq time >/dev/null; else echo "needs /usr/bin/time (package time)" >&2; exit 1; fi
fi
[ $# -gt 0 ] || set -- maps/Playground.bsp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A walker that keeps moving: forward all the time, a quarter turn every 3 s, a jump every 5 s.
awk -v s="$long" 'BEGIN { print "0 keydown W"
  for (t = 3; t < s; t += 3) print t, "turn 90"
  for (t = 5; t < s; t += 5) { print t, "keydown Z"; print t + 0.2, "keyup Z" } }' >"$work/walk.txt"

# Peak resident memory in MB of one command run in the content folder.
peak() {
  (cd "$bin" && /usr/bin/time -f %M -o "$work/kb" "$@" >/dev/null 2>"$work/err") || {
    cat "$work/err" >&2
    echo "n/a"
    return
  }
  awk '{ printf "%.0f", $1 / 1024 }' "$work/kb"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%+.1f %%", (b / a - 1) * 100; else printf "n/a" }'; }

echo "| run | level | short run | peak MB | long run | peak MB | change |"
echo "|---|---|---|---|---|---|---|"
for level in "$@"; do
  a=$(peak ./kezplay -s "$short" --script "$work/walk.txt" "$level")
  b=$(peak ./kezplay -s "$long" --script "$work/walk.txt" "$level")
  echo "| kezplay, walking | $level | $short s | $a | $long s | $b | $(ratio "$a" "$b") |"
  frames=$((short * 60))
  c=$(peak ./kezrender --frames "$frames" --size 320x240 --out "$work/frame.png" "$level")
  d=$(peak ./kezrender --frames "$((frames * 10))" --size 320x240 --out "$work/frame.png" "$level")
  echo "| kezrender | $level | $frames frames | $c | $((frames * 10)) frames | $d | $(ratio "$c" "$d") |"
done
