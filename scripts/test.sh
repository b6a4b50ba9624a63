#!/bin/sh
# Builds everything and runs the whole test suite headless (GUI tests under Xvfb).
# Also installs the packages it needs and unpacks the OpenArena corpus for the real-content tests.
# KEZ_WERROR=ON in the environment makes every compiler warning an error (CI sets it; by default a
# newer compiler's new warning does not stop the build).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/setup-corpus.sh build/openarena
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEZ_WERROR="${KEZ_WERROR:-OFF}"
cmake --build build -j"$(nproc)"
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@"
