#!/bin/sh
# Ours against the reference Quake 3 engine (Debian ioquake3 + openarena, renderer opengl1, software
# GL) on the same views of any OpenArena level: the level's first player starts (8 at most) in file
# order, a full turn in 10-degree steps at each, 860 x 533. Ours is kezrender --path, with every
# world face, with --culling and with --full-look (curves, models, lightmaps, shader images); the
# reference is a timedemo of a demo that visits the same views (bench/reference.sh). The opening
# is compared too: ours from File/Open to the first finished frame (kezrender's "open" line), the
# reference's map load from devmap to its first frame. All runs alternate round by round so they
# see the same load of the shared machine; each figure is the median over the rounds, with each
# program's peak resident memory.
# Usage: bench/compare.sh [LEVEL...]   (map names, default: oa_dm1 oa_thor)
# Environment: KEZ_BUILD_DIR (default build), KEZ_OPENARENA_DIR (default <build>/openarena),
#              KEZ_COMPARE_ROUNDS (default 3), KEZ_COMPARE_STARTS (player starts, default 8).
# Prints one Markdown table; the runs' output stays in <build>/bench-results/compare/<level>/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KEZ_BUILD_DIR:-build}
rounds=${KEZ_COMPARE_ROUNDS:-3}
maxstarts=${KEZ_COMPARE_STARTS:-8}
[ $# -gt 0 ] || set -- oa_dm1 oa_thor
if [ -z "${KEZ_OPENARENA_DIR:-}" ]; then
  scripts/setup-corpus.sh "$build/openarena" >/dev/null
  KEZ_OPENARENA_DIR=$(cd "$build/openarena" && pwd)
fi
export KEZ_OPENARENA_DIR
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target kezrender kezinspect >/dev/null
bin=$(cd "$build/bin" && pwd)
results="$root/$build/bench-results/compare"
mkdir -p "$results"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "n/a" }'; }
mb() { awk -v k="$1" 'BEGIN { if (k + 0 > 0) printf "%.0f", k / 1024; else printf "n/a" }'; }
# The median of one column of a level's results; a run that failed (no frame rate) counts in none.
col() { awk -v c="$2" '$1 > 0 && $c != "n/a" { print $c }' "$work/$1" | median; }

# Ours on the path: "<frames/s overall> <peak resident KB> <open to the first frame, ms>".
ours() {
  log=$1
  shift
  (cd "$bin" && /usr/bin/time -f "peak_resident_KB:%M" ./kezrender --content "$KEZ_OPENARENA_DIR" \
    --path "$starts" --out "$log.png" "$@" "maps/$level.bsp") >"$log" 2>&1 || true
  fps=$(sed -n 's/^frames per second: \([0-9.]*\) overall.*/\1/p' "$log")
  kb=$(sed -n 's/^peak_resident_KB:\([0-9]*\)$/\1/p' "$log" | tail -1)
  open=$(sed -n 's/^open ms: .*to the first finished frame \([0-9.]*\)$/\1/p' "$log")
  echo "${fps:-0} ${kb:-0} ${open:-0}"
}

echo "| level | starts | ours fps | with culling | with full look | reference fps | ratio | with culling | with full look | open → first frame ms: ours, full look | reference load s (its CL_InitCGame s) | peak MB: ours, culling, full look, reference |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for level in "$@"; do
  work="$results/$level"
  mkdir -p "$work"
  # The player starts from the inspector (engine axes x, y up, z) back to Quake 3's (x, -z, y);
  # headings as whole degrees (the reference script turns them in shell arithmetic).
  "$bin/kezinspect" --content "$KEZ_OPENARENA_DIR" "maps/$level.bsp" >"$work/inspect.json" 2>/dev/null || true
  views=$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
print(" ".join("%g:%g:%g:%d" % (p["origin"][0], -p["origin"][2], p["origin"][1], round(p["angle"]))
               for p in d.get("spawnPoints", [])[:int(sys.argv[2])]))' "$work/inspect.json" "$maxstarts" 2>/dev/null || true)
  if [ -z "$views" ]; then
    echo "| $level | – | the level did not load or has no player start | | | | | | | | | |"
    continue
  fi
  starts=$(echo "$views" | wc -w)
  : >"$work/ours" ; : >"$work/culled" ; : >"$work/full" ; : >"$work/reference"
  r=1
  while [ $r -le "$rounds" ]; do
    ours "$work/ours-$r.log" >>"$work/ours"
    ours "$work/culled-$r.log" --culling >>"$work/culled"
    ours "$work/full-$r.log" --full-look >>"$work/full"
    line=$(KEZ_REFERENCE_LEVEL=$level KEZ_REFERENCE_STARTS=$views KEZ_REFERENCE_RUNS=1 KEZ_REFERENCE_LOAD=1 \
      bench/reference.sh "$work/reference-run" || echo "SKIP: bench/reference.sh failed")
    case "$line" in
      SKIP:*) echo "reference on $level: $line" >&2 ;;
      *)
        kb=$(sed -n 's/^peak_resident_KB:\([0-9]*\)$/\1/p' "$work/reference-run/engine.log" | tail -1)
        echo "$(echo "$line" | cut -d' ' -f3) ${kb:-0} $(echo "$line" | cut -d' ' -f5,6)" >>"$work/reference"
        ;;
    esac
    r=$((r + 1))
  done
  of=$(col ours 1); cf=$(col culled 1); ff=$(col full 1); rf=$(col reference 1)
  om=$(col ours 2); cm=$(col culled 2); fm=$(col full 2); rm=$(col reference 2)
  oo=$(col ours 3); fo=$(col full 3); rl=$(col reference 3); rc=$(col reference 4)
  echo "| $level | $starts | $of | $cf | $ff | $rf | $(ratio "$of" "$rf") | $(ratio "$cf" "$rf") | $(ratio "$ff" "$rf") |" \
    "$oo, $fo | $rl ($rc) | $(mb "$om"), $(mb "$cm"), $(mb "$fm"), $(mb "$rm") |"
done
