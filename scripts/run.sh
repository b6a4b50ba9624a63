#!/bin/sh
# Builds the playground and starts it on its default level, from its content folder.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build/bin
exec ./kezplayground "$@"
