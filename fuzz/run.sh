#!/bin/sh
# Runs one fuzz harness for a while: fuzz/run.sh TARGET SECONDS [build folder]
# Start from fuzz/build.sh. Inputs that reach new code are kept in <build>/fuzz/corpus/TARGET for the
# next run; a crash, leak or time-out is written to <build>/fuzz/crashes/TARGET/ and fails the run.
# Targets: level entities shader tga bmp jpeg dds mesh map archive.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS [build folder]" >&2
  exit 2
fi
target=$1 seconds=$2 build=${3:-$root/build-fuzz}
bin=$build/fuzz/fuzz_$target
if [ ! -x "$bin" ]; then
  echo "no harness $bin: build it with fuzz/build.sh" >&2
  exit 2
fi
corpus=$build/fuzz/corpus/$target
crashes=$build/fuzz/crashes/$target
mkdir -p "$corpus" "$crashes"
case $target in
  shader) dict=shader.dict ;;
  level | entities) dict=entities.dict ;;
  map) dict=map.dict ;;
  *) dict= ;;
esac
set -- -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$crashes/"
[ -n "$dict" ] && set -- "$@" -dict="$root/fuzz/dict/$dict"
. "$root/fuzz/sanitizer-env.sh"
# libFuzzer checks every input for leaks itself; the extra check at exit is off because it can
# crash in LeakSanitizer's own thread while Mesa's threads wind down.
export ASAN_OPTIONS="$ASAN_OPTIONS:leak_check_at_exit=0"
log=$build/fuzz/$target.log
status=0
"$bin" "$@" "$corpus" "$build/fuzz/seeds/$target" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "fuzz_$target: ${runs:-?} runs in $seconds s ($(( ${runs:-0} / seconds )) per second), corpus $(ls "$corpus" | wc -l) files, exit $status"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "reproducer(s) in $crashes; the whole log is $log" >&2
fi
exit "$status"
