#!/bin/sh
# Configures and builds the fuzz harnesses and their seed corpora with clang: fuzz/build.sh [build folder]
# (default build-fuzz beside build/). The harnesses land in <build folder>/fuzz/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEZ_FUZZ=ON -DKEZ_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j"${KEZ_JOBS:-$(nproc)}" --target fuzz_all
