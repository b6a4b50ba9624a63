#!/bin/sh
# Runs the test suite built with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer (the
# checked build build-fuzz/, clang, shared with the fuzz harnesses) headless, window tests under
# Xvfb. Reports from inside system libraries are suppressed by the reviewed lists fuzz/asan.supp and
# fuzz/lsan.supp; any other leak, overflow or undefined behaviour fails the test it happens in.
# Usage: scripts/test-sanitized.sh            the whole suite less the part below (what CI runs;
#                                             about 10 min of tests on 2 cores after the build)
#        scripts/test-sanitized.sh --all      every test, the whole corpus sweep too (about 15 min)
#        scripts/test-sanitized.sh --readers  the readers' test programs alone (textures, shaders,
#                                             levels, meshes, kezmap; quick, before landing a reader)
# Extra arguments go to ctest (e.g. -R Sandbox).
#
# Left out by default, each covered by the plain run (scripts/test.sh) on every change:
# - the sweep that opens and draws each of the 72 OpenArena levels (OpenArena/CorpusLevel.*): under
#   the sanitizers it is 11 of the suite's 29 test-minutes, and one level exercises the same loader
#   and renderer code as the next, so here it runs on three (aggressor 0.8 MB, oa_dm1 1.4 MB and
#   oa_thor 8 MB, one of the largest);
# - debian_package and install_tree: they check where the install rules and the package put files
#   and what the package declares, not the engine's code.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh
export KEZ_OPENARENA_DIR="${KEZ_OPENARENA_DIR:-$root/build/openarena}"
scripts/setup-corpus.sh "$KEZ_OPENARENA_DIR"
mode=${1:-}
case "$mode" in --all | --readers) shift ;; *) mode= ;; esac

if [ "$mode" = "--readers" ]; then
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
  exit 0
fi

start=$(date +%s)
fuzz/build.sh "$root/build-fuzz" all
echo "sanitized build: $(($(date +%s) - start)) s"
. fuzz/sanitizer-env.sh
cd build-fuzz
ctest_once() {
  { rc=0; xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@" || rc=$?; echo $rc >ctest.rc; } 2>&1 |
    tee ctest.log
  return "$(cat ctest.rc)"
}
# LeakSanitizer's stop-the-world tracer now and then crashes at exit ("Tracer caught signal 11",
# "LeakSanitizer has encountered a fatal error"; google/sanitizers#1353): the leak check then never
# ran, whatever the test did. When every failed test passed its own checks and failed only that
# way, those tests run once more; any other failure, or the same crash twice, fails the run.
only_tracer_crashes() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { failed = $0 !~ / Passed +[0-9.]+ sec/; if (failed) { name = $4; crash[name] = 0; n++ } next }
    /^ *Start +[0-9]+: / || /^The following tests/ { failed = 0; next }
    failed && /\[  FAILED  \]|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:/ { crash[name] = -1 }
    failed && /LeakSanitizer has encountered a fatal error/ && crash[name] == 0 { crash[name] = 1 }
    END { if (n == 0) exit 1; for (k in crash) if (crash[k] != 1) exit 1; exit 0 }' ctest.log
}
run_ctest() {
  ctest_once "$@" && return 0
  only_tracer_crashes || return 1
  echo "only LeakSanitizer's tracer crashed (no test failed its checks): running those tests once more"
  ctest_once --rerun-failed "$@"
}
start=$(date +%s)
if [ "$mode" = "--all" ]; then
  run_ctest "$@"
else
  run_ctest -E '^(OpenArena/CorpusLevel\.|debian_package$|install_tree$)' "$@"
  run_ctest -R '^OpenArena/CorpusLevel\..*/(oa_dm1|aggressor|oa_thor)( |$)' "$@"
fi
echo "sanitized tests: $(($(date +%s) - start)) s"
