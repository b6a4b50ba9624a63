#!/bin/sh
# Configures and builds the checked build with clang: every library and test with AddressSanitizer,
# UndefinedBehaviorSanitizer and the fuzzer's coverage, and the fuzz harnesses with their seeds.
# Usage: fuzz/build.sh [build folder [targets...]]  (default: build-fuzz beside build/, fuzz_all).
# The harnesses land in <build folder>/fuzz/; scripts/test-sanitized.sh builds and runs the tests.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- fuzz_all
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEZ_FUZZ=ON >/dev/null
for target in "$@"; do
  cmake --build "$build" -j"${KEZ_JOBS:-$(nproc)}" --target "$target"
done
