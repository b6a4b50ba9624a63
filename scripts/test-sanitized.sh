#!/bin/sh
# Builds the whole test suite with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
# (the checked build build-fuzz/, shared with the fuzz harnesses) and runs it headless. Leaks
# inside system libraries are suppressed by the reviewed list fuzz/lsan.supp; any other leak,
# overflow or undefined behaviour fails the test it happens in. Arguments go to ctest.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh
export KEZ_OPENARENA_DIR="${KEZ_OPENARENA_DIR:-$root/build/openarena}"
scripts/setup-corpus.sh "$KEZ_OPENARENA_DIR"
fuzz/build.sh "$root/build-fuzz" all
. fuzz/sanitizer-env.sh
cd build-fuzz
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@"
