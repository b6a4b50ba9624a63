#!/bin/sh
# Runs clang-tidy (the checks of .clang-tidy) over every source file of src/ and tools/ with the
# compile commands of a build (default build/, configured by scripts/test.sh or cmake --preset
# default). Exit 1 on any finding. About 3 minutes on 2 cores.
# Usage: scripts/tidy.sh [build folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure the build first" >&2; exit 1; }
# Only our own sources: the build's generated files (Qt's moc) are not ours to fix.
exec run-clang-tidy-14 -quiet -p "$build" -j"${KEZ_JOBS:-$(nproc)}" "^$root/(src|tools)/"
