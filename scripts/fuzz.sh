#!/bin/sh
# Builds the fuzz harnesses (build-fuzz/), replays every saved reproducer under tests/fuzz/<target>/
# and fuzzes each harness for a short, fixed time (KEZ_FUZZ_SECONDS, 30 by default). CI runs it
# after the test suite; a longer run of one harness is fuzz/run.sh TARGET SECONDS.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh
fuzz/build.sh "$root/build-fuzz"
seconds=${KEZ_FUZZ_SECONDS:-30}
. fuzz/sanitizer-env.sh
# A directory given with -runs=0 runs each file once, with libFuzzer's own leak check per input.
export ASAN_OPTIONS="$ASAN_OPTIONS:leak_check_at_exit=0"
for dir in tests/fuzz/*/; do
  [ -d "$dir" ] || continue
  target=$(basename "$dir")
  echo "fuzz_$target: replaying $(ls "$dir" | wc -l) reproducer(s) from $dir"
  build-fuzz/fuzz/fuzz_"$target" -runs=0 -timeout=20 "$dir" >build-fuzz/fuzz/replay-"$target".log 2>&1 || {
    tail -n 60 build-fuzz/fuzz/replay-"$target".log >&2
    exit 1
  }
done
for target in level entities shader tga bmp jpeg dds mesh map archive; do
  fuzz/run.sh "$target" "$seconds" "$root/build-fuzz"
done
