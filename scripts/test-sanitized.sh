#!/bin/sh
# Runs tests built with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer (the checked
# build build-fuzz/, shared with the fuzz harnesses) headless. Leaks inside system libraries would be
# suppressed by the reviewed list fuzz/lsan.supp; any other leak, overflow or undefined behaviour
# fails the test executable it happens in.
# Usage: scripts/test-sanitized.sh          the readers' tests (what CI runs: textures, shaders,
#                                           levels, meshes, kezmap; about 5 minutes on 2 cores)
#        scripts/test-sanitized.sh --all    the whole suite through ctest (builds everything)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh
export KEZ_OPENARENA_DIR="${KEZ_OPENARENA_DIR:-$root/build/openarena}"
scripts/setup-corpus.sh "$KEZ_OPENARENA_DIR"
if [ "${1:-}" = "--all" ]; then
  shift
  fuzz/build.sh "$root/build-fuzz" all
  . fuzz/sanitizer-env.sh
  cd build-fuzz
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@"
fi
tests="test_kezmesh test_kezmap test_level test_shaders test_textures"
fuzz/build.sh "$root/build-fuzz" $tests
. fuzz/sanitizer-env.sh
cd build-fuzz/bin
for t in $tests; do
  start=$(date +%s)
  if ! xvfb-run -a -s "-screen 0 1280x1024x24" "../tests/$t" >"../tests/$t.log" 2>&1; then
    tail -n 80 "../tests/$t.log" >&2
    echo "$t failed under the sanitizers; the whole log is build-fuzz/tests/$t.log" >&2
    exit 1
  fi
  echo "$t: passed under ASan, UBSan and LSan in $(($(date +%s) - start)) s"
done
