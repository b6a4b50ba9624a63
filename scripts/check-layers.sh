#!/bin/sh
# Checks that the engine's includes point one way: each folder of src/ may include its own folder
# and the folders below it, never one above it (docs/layers.md says why and where things go).
#   platform -> GlobalUnits -> materials -> level -> physics -> rules -> app
# tools/, tests/, bench/ and fuzz/ sit on top and may include any of them.
#
# Usage: scripts/check-layers.sh [--graph] [root]
#   Exit 0 when no include points up, 1 with the list of offending includes otherwise.
#   --graph also prints how many includes go from each folder to each other folder.
#   root is the repository to check (default: the one holding this script).
# Plain sh and awk, so it runs before anything is built; it takes well under a second.
set -eu

LAYERS="platform GlobalUnits materials level physics rules app"

graph=0
root=""
for arg in "$@"; do
  case "$arg" in
    --graph) graph=1 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check-layers: unknown option $arg" >&2; exit 2 ;;
    *) root=$arg ;;
  esac
done
[ -n "$root" ] || root="$(dirname "$0")/.."
cd "$root"
[ -d src ] || { echo "check-layers: no src/ folder in $(pwd)" >&2; exit 2; }

list=$(mktemp)
trap 'rm -f "$list"' EXIT
find src -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) |
  LC_ALL=C sort >"$list"
[ -s "$list" ] || { echo "check-layers: no sources under src/" >&2; exit 2; }

# The first input is the list of engine files (to resolve includes as the compiler does: the
# including file's folder first, then src/); every further input is one source file.
# shellcheck disable=SC2046
LC_ALL=C awk -v layers="$LAYERS" -v graph="$graph" '
function normalize(p,   n, parts, out, i, k, s) {
  n = split(p, parts, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
    out[++k] = parts[i]
  }
  s = ""
  for (i = 1; i <= k; i++) s = s (i > 1 ? "/" : "") out[i]
  return s
}
function layer_of(path,   parts) {
  split(path, parts, "/")
  return (parts[1] == "src" && (parts[2] in rank)) ? parts[2] : ""
}
BEGIN {
  n = split(layers, order, " ")
  for (i = 1; i <= n; i++) rank[order[i]] = i
}
FNR == NR { known[$0] = 1; next }
FNR == 1 {
  from = layer_of(FILENAME)
  dir = FILENAME; sub(/\/[^\/]*$/, "", dir)
}
/^[ \t]*#[ \t]*include[ \t]*["<]/ {
  line = $0
  angle = line ~ /^[ \t]*#[ \t]*include[ \t]*</
  if (angle) { split(line, q, /[<>]/) } else { split(line, q, "\"") }
  inc = q[2]
  target = ""
  if (!angle && (normalize(dir "/" inc) in known)) target = normalize(dir "/" inc)
  else if (normalize("src/" inc) in known) target = normalize("src/" inc)
  else {
    split(inc, head, "/")
    if (head[1] in rank && inc ~ /\//) target = "src/" inc  # a layer header that is gone
    else if (!angle && normalize(dir "/" inc) !~ /^src\//) target = normalize(dir "/" inc)
    else next                                              # a system or library header
  }
  to = layer_of(target)
  if (from == "") next
  if (to == "") {
    if (target ~ /^src\//) next
    printf "%s:%d: includes %s, which is outside src/\n", FILENAME, FNR, inc
    bad++
    next
  }
  if (from != to) edges[from " -> " to]++
  if (rank[to] > rank[from]) {
    printf "%s:%d: %s includes %s (%s is above %s)\n", FILENAME, FNR, from, inc, to, from
    bad++
  }
}
END {
  if (graph) {
    print "Includes between folders of src/ (from -> to: count):"
    for (i = 1; i <= n; i++)
      for (j = 1; j <= n; j++) {
        e = order[i] " -> " order[j]
        if (e in edges) printf "  %-26s %4d%s\n", e, edges[e], (j > i ? "  UP" : "")
      }
  }
  if (bad) {
    printf "%d include(s) point up. The order, lowest first: %s\n", bad, layers
    print "A lower folder must not include a higher one; see docs/layers.md for the ways around it."
    exit 1
  }
}
' - $(cat "$list") <"$list"
