#!/bin/sh
# The layer check on small trees of its own: a tree whose includes all point down passes, and
# every include that points up (by folder path, by a path relative to the file, or in angle
# brackets) is listed with its file and line, and the check fails.
# Usage: check_layers_catches.sh <scripts/check-layers.sh>
set -eu
check=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/platform" "$tree/src/level" "$tree/src/physics" "$tree/src/rules" "$tree/src/app"

printf '#pragma once\n' >"$tree/src/platform/Files.h"
printf '#pragma once\n' >"$tree/src/rules/Rules.h"
printf '#include "app/Engine.h"\n\n#include <vector>\n#include "level/Level.h"\n#include "rules/Rules.h"\n' \
  >"$tree/src/app/Engine.cpp"
printf '#pragma once\n' >"$tree/src/app/Engine.h"
printf '#pragma once\n#include <string>\n#include "platform/Files.h"\n#include "Entities.h"\n' >"$tree/src/level/Level.h"
printf '#pragma once\n' >"$tree/src/level/Entities.h"
printf '#pragma once\n#include "level/Level.h"\n' >"$tree/src/physics/World.h"

out=$(sh "$check" "$tree" 2>&1) || fail "a tree that points down was refused: $out"

# Three includes that point up, each written another way.
printf '// the level\n#include "level/Level.h"\n#include "app/Engine.h"\n' >"$tree/src/level/Level.cpp"
printf '#include "../physics/World.h"\n' >"$tree/src/level/Spawn.cpp"
printf '#pragma once\n#include "level/Level.h"\n#include <rules/Rules.h>\n' >"$tree/src/physics/World.h"
if out=$(sh "$check" "$tree" 2>&1); then fail "upward includes passed: $out"; fi
for expected in \
  "src/level/Level.cpp:3: level includes app/Engine.h (app is above level)" \
  "src/level/Spawn.cpp:1: level includes ../physics/World.h (physics is above level)" \
  "src/physics/World.h:3: physics includes rules/Rules.h (rules is above physics)" \
  "3 include(s) point up."; do
  case "$out" in *"$expected"*) ;; *) fail "missing \"$expected\" in: $out" ;; esac
done
case "$out" in *Engine.cpp*|*Level.h:*) fail "an include that points down was listed: $out" ;; esac

# The graph counts includes between folders and marks the upward ones.
out=$(sh "$check" --graph "$tree" 2>&1) || true
case "$out" in *"level -> app"*"1  UP"*) ;; *) fail "the graph does not show level -> app as up: $out" ;; esac
case "$out" in *"app -> level"*"1"*) ;; *) fail "the graph does not count app -> level: $out" ;; esac
echo "ok"
