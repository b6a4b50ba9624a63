#!/bin/sh
# Runs every benchmark of the project and writes BENCHMARKS.md at the repository root: frame,
# reference engine, load, physics layer, sandbox, level looks and parsing, with the machine and the commands used.
# Usage: bench/run_all.sh            (from a clean checkout: installs packages, unpacks the corpus,
#                                     builds the targets it needs, runs everything; ~15 minutes)
# Environment: KEZ_BUILD_DIR (default build), KEZ_OPENARENA_DIR (default <build>/openarena),
#              KEZ_SOAK_MINUTES (play minutes of the scripted soak, bench_soak; unset: not run),
#              KEZ_BENCH_REPS (repetitions per Google Benchmark, default 5).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KEZ_BUILD_DIR:-build}
reps=${KEZ_BENCH_REPS:-5}
out="$build/bench-results"
mkdir -p "$out"

if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then scripts/install-deps.sh; fi
if [ -z "${KEZ_OPENARENA_DIR:-}" ]; then
  scripts/setup-corpus.sh "$build/openarena"
  KEZ_OPENARENA_DIR=$(cd "$build/openarena" && pwd)
fi
export KEZ_OPENARENA_DIR

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/cmake.log"
targets="kezcontent bench_load bench_parse bench_layer bench_archives bench_reopen bench_soak kezplay"
for t in bench_frame bench_physics bench_sandbox bench_look kezinspect kezrender; do
  grep -q "^build bin/$t:" "$build/build.ninja" 2>/dev/null && targets="$targets $t"
done
cmake --build "$build" -j2 --target $targets >"$out/build.log"
bin="$build/bin"

# A Google Benchmark binary, CSV of the medians over the repetitions.
gbench() {
  name=$1
  shift
  (cd "$bin" && "./$name" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=console --benchmark_color=false "$@") >"$out/$name.txt" 2>"$out/$name.err" || true
  echo "  $bin/$name --benchmark_repetitions=$reps --benchmark_report_aggregates_only=true" >>"$out/commands"
}
: >"$out/commands"
echo "running the benchmarks (results in $out)"
if [ -x "$bin/bench_frame" ]; then gbench bench_frame; fi
bench/reference.sh "$out/reference" >"$out/reference.txt"
echo "  bench/reference.sh $out/reference" >>"$out/commands"
gbench bench_load
gbench bench_layer
gbench bench_archives
if [ -x "$bin/bench_physics" ]; then gbench bench_physics; fi
gbench bench_parse

# The whole frame by the renderer tool, standing at the player start (a check on the path figures).
: >"$out/kezrender.txt"
if [ -x "$bin/kezrender" ]; then
  (cd "$bin" && ./kezrender --frames 100 --out "$root/$out/Playground.png" maps/Playground.bsp) \
    >>"$out/kezrender.txt" 2>&1 || true
  (cd "$bin" && ./kezrender --content "$KEZ_OPENARENA_DIR" --frames 100 --out "$root/$out/oa_dm1.png" \
    "$KEZ_OPENARENA_DIR/maps/oa_dm1.bsp") >>"$out/kezrender.txt" 2>&1 || true
  echo "  $bin/kezrender --frames 100 maps/Playground.bsp; and --content \$KEZ_OPENARENA_DIR on oa_dm1" \
    >>"$out/commands"
fi

# Every OpenArena level through the inspector: its own load time of each.
: >"$out/levels.txt"
if [ -x "$bin/kezinspect" ]; then
  for level in "$KEZ_OPENARENA_DIR"/maps/*.bsp; do
    seconds=$("$bin/kezinspect" --content "$KEZ_OPENARENA_DIR" "$level" 2>/dev/null |
      sed -n 's/.*"loadSeconds": *\([0-9.eE+-]*\).*/\1/p')
    echo "$(basename "$level" .bsp) ${seconds:-failed}" >>"$out/levels.txt"
  done
  echo "  for each level: $bin/kezinspect --content \$KEZ_OPENARENA_DIR <level.bsp>" >>"$out/commands"
fi

# Each level look switch against the plain look, side by side (oa_dm1, oa_thor; a few minutes).
: >"$out/look.txt"
if [ -x "$bin/bench_look" ]; then
  (cd "$bin" && ./bench_look 8 3) >"$out/look.txt" 2>"$out/look.err" || true
  echo "  $bin/bench_look 8 3" >>"$out/commands"
fi

# Bodies thrown into a level: a short default (KEZ_SANDBOX_COUNTS; the full table of BENCHMARKS.md
# used 100,500,1000,2000, some minutes).
counts=${KEZ_SANDBOX_COUNTS:-100,1000}
: >"$out/sandbox.txt"
if [ -x "$bin/bench_sandbox" ]; then
  (cd "$bin" && ./bench_sandbox --frames 60 --counts "$counts") >"$out/sandbox.txt" 2>"$out/sandbox.err" || true
  echo "  $bin/bench_sandbox --frames 60 --counts $counts" >>"$out/commands"
fi

# Long runs: 200 reopen cycles of two OpenArena levels; the soak (30 play minutes against 1).
(cd "$bin" && ./bench_reopen --cycles 200) >"$out/reopen.txt" 2>"$out/reopen.err" || true
echo "  $bin/bench_reopen --cycles 200" >>"$out/commands"
KEZ_BUILD_DIR="$build" bench/memory.sh >"$out/memory.txt" 2>"$out/memory.err" || true
echo "  bench/memory.sh" >>"$out/commands"
# The scripted soak plays 30 minutes on each of two levels: about 15 minutes more on 2 cores, so
# it runs only when KEZ_SOAK_MINUTES is set (30 for the table's figures).
if [ -n "${KEZ_SOAK_MINUTES:-}" ]; then
  (cd "$bin" && ./bench_soak --minutes "$KEZ_SOAK_MINUTES" --csv "$root/$out/soak-minutes.csv") \
    >"$out/soak.txt" 2>"$out/soak.err" || true
  echo "  $bin/bench_soak --minutes $KEZ_SOAK_MINUTES" >>"$out/commands"
fi

bench/report.sh "$out"
