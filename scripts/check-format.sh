#!/bin/sh
# Checks that every C++ file under src/, tools/, tests/, bench/ and fuzz/ is formatted as
# .clang-format says; lists the ones that are not. clang-format-14 -i FILE fixes one.
set -eu
cd "$(dirname "$0")/.."
git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' | xargs clang-format-14 --dry-run --Werror
