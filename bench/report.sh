#!/bin/sh
# Writes BENCHMARKS.md at the repository root from the results bench/run_all.sh left in a folder.
# Usage: bench/report.sh <results folder>   (run_all.sh calls it; rerun it alone to redo the text)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${1:-build/bench-results}
reps=${KEZ_BENCH_REPS:-5}
reference=$(cat "$out/reference.txt" 2>/dev/null || echo "SKIP: the reference engine did not run")

# Median wall time of one benchmark (name as printed before "_median") in ms; cpums: the main
# thread's processor time (single-threaded work, steadier on a shared machine).
ms() { column=3 median "$@"; }
cpums() { column=4 median "$@"; }
median() {
  awk -v n="$2_median" -v c="$column" '{ name = $1; gsub(/\/iterations:[0-9]+/, "", name); gsub(/\/manual_time/, "", name) }
    name == n && !found {
      t = c == 3 ? $2 : $4; u = c == 3 ? $3 : $5
      if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
      printf "%.4f", t; found = 1 }
    END { if (!found) printf "n/a" }' "$out/$1.txt"
}
# A user counter (name=value) of a benchmark's median row, k/M suffixes expanded; n/a when absent.
counter() {
  awk -v n="$2_median" -v c="$3" '{ name = $1; gsub(/\/iterations:[0-9]+/, "", name); gsub(/\/manual_time/, "", name) }
    name == n && !found {
      for (i = 2; i <= NF; i++) if (index($i, c "=") == 1) {
        v = substr($i, length(c) + 2); m = 1
        if (v ~ /k$/) { m = 1e3; sub(/k$/, "", v) } else if (v ~ /M$/) { m = 1e6; sub(/M$/, "", v) }
        else if (v ~ /m$/) { m = 1e-3; sub(/m$/, "", v) } else if (v ~ /u$/) { m = 1e-6; sub(/u$/, "", v) }
        else if (v ~ /n$/) { m = 1e-9; sub(/n$/, "", v) }
        printf "%.4f", v * m; found = 1 } }
    END { if (!found) printf "n/a" }' "$out/$1.txt"
}
# bench_load's level numbers.
load_level() { case $1 in 0) echo Playground ;; 1) echo oa_thor ;; *) echo oa_dm1 ;; esac; }
fmt1() { awk -v v="$1" 'BEGIN { if (v == "n/a") print v; else printf "%.1f", v }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "n/a" }'; }

cpu=$(sed -n 's/^model name[^:]*: *//p' /proc/cpuinfo | head -1)
mesa=$(sed -n 's/^GL_RENDERER: *//p' "$out/reference/engine.log" 2>/dev/null | head -1)
levels_total=$(awk '$2 != "failed" { s += $2 } END { printf "%.2f", s }' "$out/levels.txt")
levels_count=$(awk '$2 != "failed" { n++ } END { print n + 0 }' "$out/levels.txt")
levels_failed=$(awk '$2 == "failed" { n++ } END { print n + 0 }' "$out/levels.txt")
levels_median=$(awk '$2 != "failed" { print $2 * 1000 }' "$out/levels.txt" | sort -n |
  awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) printf "%.1f", v[(NR + 1) / 2];
        else printf "%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
met() { awk -v r="$1" -v t="$2" -v w="$3" 'BEGIN { if (r == "n/a") print "–";
  else if ((w == "max" && r + 0 <= t + 0) || (w == "min" && r + 0 >= t + 0)) print "yes"; else print "**no**" }'; }

{
  echo "# Benchmarks"
  echo
  echo "Written by \`bench/run_all.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)."
  echo "Machine: $cpu, $(nproc) cores, $(awk 'NR == 1 { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo) RAM,"
  echo "$(uname -sr), ${mesa:-Mesa llvmpipe} (software GL, EGL off-screen for ours, Xvfb for the reference)."
  echo "Load average at the end of the run: $(cut -d' ' -f1-3 /proc/loadavg) (the cores are shared; compare"
  echo "ratios from one run, not absolute times across runs). Times are medians of $reps repetitions."
  echo
  echo "## Frame (860 × 533 off-screen, the program's own frame)"
  echo
  if [ -s "$out/bench_frame.txt" ]; then
    echo "| level | bodies in its world (level and player too; all awake) | frame ms | frames/s | physics ms | level drawing ms | rest ms |"
    echo "|---|---|---|---|---|---|---|"
    for i in 0 1; do
      name=$(awk -v n="BM_Frame/$i" '{ x = $1; gsub(/\/iterations:[0-9]+/, "", x); gsub(/\/manual_time/, "", x) } x == n "_median" { print $NF; exit }' "$out/bench_frame.txt")
      f=$(ms bench_frame "BM_Frame/$i"); p=$(counter bench_frame "BM_Frame/$i" physics_ms); d=$(counter bench_frame "BM_Frame/$i" level_ms)
      fps=$(ratio 1000 "$f")
      rest=$(awk -v f="$f" -v p="$p" -v d="$d" 'BEGIN { if (f == "n/a") print "n/a"; else printf "%.1f", f - p - d }')
      nb=$(counter bench_frame "BM_Frame/$i" bodies)
      echo "| ${name:-level $i} | $(awk -v v="$nb" 'BEGIN { if (v == "n/a") print v; else printf "%d", v }') | $(fmt1 "$f") | $(fmt1 "$fps") | $(fmt1 "$p") | $(fmt1 "$d") | $rest |"
      [ "$i" = 1 ] && dm1fps=$fps
    done
    echo
    echo "The path: the player starts of the level in file order, a full turn in 10° steps at each. At each"
    echo "view, in turn: the frame; the same frame without the level's draw call (level drawing = the"
    echo "difference: sky box, faces, bodies, water, as the frame draws them, finished with glFinish); one"
    echo "physics update by that frame's time step on its own (every body awake). So the three figures come"
    echo "from the same views under the same load. Rest = frame − physics − level drawing: clear, camera,"
    echo "rules, logo strip and text."
  else
    echo "Not measured: bench_frame is not built (it needs the physics world)."
  fi
  if grep -q "BM_FrameCulling" "$out/bench_frame.txt" 2>/dev/null; then
    echo
    echo "### Visibility culling (\`--culling\`, Options > Visibility Culling)"
    echo
    echo "| level | world faces | drawn with culling (mean) | frame ms, every face | frame ms, culling | speed-up |"
    echo "|---|---|---|---|---|---|"
    for i in 1 2; do
      name=$(awk -v n="BM_FrameCulling/$i" '{ x = $1; gsub(/\/iterations:[0-9]+/, "", x); gsub(/\/manual_time/, "", x) } x == n "_median" { print $NF; exit }' "$out/bench_frame.txt")
      full=$(counter bench_frame "BM_FrameCulling/$i" full_ms); culled=$(counter bench_frame "BM_FrameCulling/$i" culled_ms)
      wf=$(counter bench_frame "BM_FrameCulling/$i" world_faces); cf=$(counter bench_frame "BM_FrameCulling/$i" culled_faces)
      echo "| ${name:-level $i} | $(awk -v v="$wf" 'BEGIN { if (v == "n/a") print v; else printf "%d", v }') | $(fmt1 "$cf") | $(fmt1 "$full") | $(fmt1 "$culled") | $(ratio "$full" "$culled") |"
    done
    echo
    echo "The same path as above (the first 288 views on oa_thor: 8 of its player starts). At each view the"
    echo "frame with every world face and then the frame with culling, so both see the same load; the"
    echo "pictures are the same pixel for pixel (test_level_culling)."
  fi
  if [ -s "$out/kezrender.txt" ]; then
    echo
    echo "Standing still at the player start, 100 frames (\`kezrender\`):"
    echo
    echo '```'
    grep -E "frames at|frame time|frames per second" "$out/kezrender.txt"
    echo '```'
  fi
  echo
  echo "## Reference engine (ioquake3 + OpenArena, oa_dm1, timedemo)"
  echo
  case "$reference" in
    SKIP:*) echo "Skipped: ${reference#SKIP: }" ;;
    *)
      set -- $reference
      echo "| engine | frames | seconds | frames/s |"
      echo "|---|---|---|---|"
      echo "| ioquake3 1.36, renderer opengl1, 860 × 533, Xvfb, llvmpipe | $1 | $2 | $3 |"
      echo "| ours, oa_dm1 path (above) | | | ${dm1fps:-n/a} |"
      echo
      r=$(ratio "${dm1fps:-0}" "$3")
      echo "**Ratio ours / reference: $r** (target ≥ 1.5: $(met "$r" 1.5 min))."
      echo
      echo "The reference row is the median of ${4:+$(echo "$4" | tr ',' '\n' | wc -l) }timedemo runs (frames/s of each: ${4:-n/a});"
      echo "a playback lasts a few seconds, so a single run swings with the load of the shared cores."
      echo
      echo "The demo is recorded by the same script (setviewpos at each of oa_dm1's eight player starts,"
      echo "a full turn in 10° steps): the same views as ours. No demo for oa_dm1 ships with OpenArena."
      ;;
  esac
  echo
  echo "## Load: File/Open to the first finished frame"
  echo
  echo "| level | open → first frame ms | of it: open ms | first frame ms | floor ms (read file + decode images) | ratio | target ≤ 1.5 |"
  echo "|---|---|---|---|---|---|---|"
  for i in 0 2 1; do
    o=$(ms bench_load "BM_OpenToFirstFrame/$i/0"); f=$(ms bench_load "BM_ReadAndDecodeFloor/$i"); r=$(ratio "$o" "$f")
    op=$(counter bench_load "BM_OpenToFirstFrame/$i/0" open_ms); ff=$(counter bench_load "BM_OpenToFirstFrame/$i/0" first_frame_ms)
    n=$(load_level "$i")
    echo "| $n | $(fmt1 "$o") | $(fmt1 "$op") | $(fmt1 "$ff") | $(fmt1 "$f") | $r | $(met "$r" 1.5 max) |"
  done
  echo
  echo "| level | GL textures | their storage MB (all levels, 4 bytes a texel) | page faults in one open | in the floor | a later frame ms |"
  echo "|---|---|---|---|---|---|"
  for i in 0 2 1; do
    n=$(load_level "$i")
    t=$(counter bench_load "BM_OpenToFirstFrame/$i/0" textures); mb=$(counter bench_load "BM_OpenToFirstFrame/$i/0" texture_MB)
    pf=$(counter bench_load "BM_OpenToFirstFrame/$i/0" page_faults); fpf=$(counter bench_load "BM_ReadAndDecodeFloor/$i" page_faults)
    sf=$(counter bench_load "BM_OpenToFirstFrame/$i/0" second_frame_ms)
    echo "| $n | $(awk -v v="$t" 'BEGIN { if (v == "n/a") print v; else printf "%d", v }') | $(fmt1 "$mb") | $(awk -v v="$pf" 'BEGIN { if (v == "n/a") print v; else printf "%d", v }') | $(awk -v v="$fpf" 'BEGIN { if (v == "n/a") print v; else printf "%d", v }') | $(fmt1 "$sf") |"
  done
  fresh=$(ms bench_load "BM_FreshMemory/0"); used=$(ms bench_load "BM_FreshMemory/1")
  perpage=$(awk -v v="$fresh" 'BEGIN { if (v == "n/a") print v; else printf "%.1f", v * 1000 / 4096 }')
  usedpage=$(awk -v v="$used" 'BEGIN { if (v == "n/a") print v; else printf "%.2f", v * 1000 / 4096 }')
  echo
  echo "Writing 16 MiB into fresh pages: $(fmt1 "$fresh") ms ($perpage µs a 4 KiB page, the page fault);"
  echo "into pages written before: $(fmt1 "$used") ms ($usedpage µs a page) (\`BM_FreshMemory\`)."
  g=$(ms bench_load "BM_MipmapUpload/0"); u=$(ms bench_load "BM_MipmapUpload/1"); h=$(ms bench_load "BM_MipmapUpload/2")
  echo
  echo "One 512 × 512 RGB picture into a new texture with its mipmap chain: gluBuild2DMipmaps $(fmt1 "$g") ms,"
  echo "the loader's own chain (\`UploadMipmaps\`, the same levels as GLU) $(fmt1 "$u") ms, level 0 with"
  echo "GL_GENERATE_MIPMAP $(fmt1 "$h") ms (other levels: not used)."
  echo
  echo "Decode threads (\`BM_OpenDecodeThreads\`: opens with 1 decode thread and with the default in turn, medians):"
  echo
  echo "| level | 1 thread: wall ms | default: wall ms | 1 thread: GL thread's processor ms | default: GL thread's processor ms |"
  echo "|---|---|---|---|---|"
  for i in 0 2 1; do
    echo "| $(load_level "$i") | $(fmt1 "$(counter bench_load "BM_OpenDecodeThreads/$i" one_thread_ms)") | $(fmt1 "$(counter bench_load "BM_OpenDecodeThreads/$i" threads_ms)") | $(fmt1 "$(counter bench_load "BM_OpenDecodeThreads/$i" one_thread_cpu_ms)") | $(fmt1 "$(counter bench_load "BM_OpenDecodeThreads/$i" threads_cpu_ms)") |"
  done
  echo
  echo "## Physics: one update of the Playground's scene, layer vs Bullet directly"
  echo
  echo "| update (processor time, the two worlds stepped in turn) | through the layer µs | Bullet directly µs | overhead | target ≤ 10 % |"
  echo "|---|---|---|---|---|"
  for rate in 60 20; do
    lu=$(counter bench_layer "BM_LayerOverhead/$rate" layer_us); bu=$(counter bench_layer "BM_LayerOverhead/$rate" bullet_us)
    o=$(counter bench_layer "BM_LayerOverhead/$rate" overhead_pct)
    echo "| dt 1/$rate s | $(fmt1 "$lu") | $(fmt1 "$bu") | $(fmt1 "$o") % | $(met "$o" 10 max) |"
  done
  echo
  echo "Each iteration updates the layer's world and then the Bullet-only world by the same step and"
  echo "times each on the thread's processor clock, so both run the same simulation under the same load"
  echo "of the shared machine (medians over the repetitions). Timed apart, one after the other"
  echo "(\`BM_PlaygroundUpdateLayer\`, \`BM_PlaygroundUpdateBullet\`): $(fmt1 "$(awk -v v="$(cpums bench_layer BM_PlaygroundUpdateLayer/60)" 'BEGIN { if (v == "n/a") print v; else print v * 1000 }')") µs and"
  echo "$(fmt1 "$(awk -v v="$(cpums bench_layer BM_PlaygroundUpdateBullet/60)" 'BEGIN { if (v == "n/a") print v; else print v * 1000 }')") µs at 1/60 s; the drift of the machine between two runs is larger than the overhead."
  echo
  gap1=$(counter bench_layer "BM_SceneAgreement/1" gap_units); gap240=$(counter bench_layer "BM_SceneAgreement/240" gap_units)
  echo "The scene: the Playground's static triangles, its dynamic bodies at their entity origins (brush"
  echo "objects as hulls of their brush model, balls and pins as 60-point hulls of their size) and the"
  echo "player's box, every body awake, after 60 updates to let them land. The Bullet-only world is set"
  echo "up as the layer sets up its worlds, with the layer's own settings (\`NewtonBulletSettings\`): the"
  echo "same hulls shrunk by the same margin, contact-breaking threshold, internal-edge contacts, gravity"
  echo "as a force at each sub-step, per-point friction (static or kinetic by sliding speed) and"
  echo "elasticity, the same sub-steps. Both reach the same state: the largest distance between a body"
  echo "in one world and the same body in the other is $gap1 units after 1 update and $gap240 after 240"
  echo "(\`BM_SceneAgreement\`). The overhead is the processor time of the layer's own work: handles,"
  echo "material pairs and their callbacks, the world-box check."
  if [ -s "$out/bench_physics.txt" ]; then
    echo
    echo "The real Playground world (bench_physics, the physics module's own benchmark):"
    echo
    echo "| benchmark | median µs |"
    echo "|---|---|"
    awk '$1 ~ /_median$/ { sub(/_median$/, "", $1); gsub(/\/iterations:[0-9]+/, "", $1); print $1 }' "$out/bench_physics.txt" | while read -r b; do
      echo "| $b | $(awk -v v="$(ms bench_physics "$b")" 'BEGIN { if (v == "n/a") print v; else printf "%.1f", v * 1000 }') |"
    done
  fi
  echo
  echo "## Sandbox: bodies thrown into a level"
  echo
  if [ -s "$out/sandbox.txt" ]; then
    grep '^|' "$out/sandbox.txt"
    echo
    grep '^Kinds thrown' "$out/sandbox.txt" || true
    echo
    echo "\`bench_sandbox\`: 20 bodies a frame thrown at 300 units/s in a fan of 36 directions (the four"
    echo "kinds in turn), from the player's place at the level's first start (they heap up around the"
    echo "player) or from every spawn point in turn (they spread over the level), then up to 20 s of play"
    echo "to settle; then, at a fixed"
    echo "1/60 s a frame, the frames (update and drawing, 860 × 533 off-screen) and the physics update"
    echo "alone, with the bodies allowed to sleep and then all kept awake, by the wall clock and in"
    echo "processor time (all threads of the process; the rasteriser's two threads count too). Frame ms"
    echo "before throwing: the level's own frame. Resident MB added: after the throws against before them."
    echo "Frame ms while throwing: the frames from the first throw until half a second after the last."
    echo "Frame ms without overlap: the same frames with FrameOverlap off (each frame presented at its"
    echo "end, its update not beside the last frame's rasterising), in blocks of 10 alternating with"
    echo "the frames of the first column, so both see the same load."
    echo "Remove: Delete's removal of them all. Target (1,000 awake bodies): 60 frames/s or more, physics"
    echo "at most 8 ms a frame."
  else
    echo "Not measured: bench_sandbox is not built."
  fi
  echo
  echo "## Level look: the cost of each switch (\`bench_look\`)"
  echo
  if [ -s "$out/look.txt" ] && grep -q '^| oa_' "$out/look.txt"; then
    grep '^|' "$out/look.txt"
    echo
    echo "Each look on its own (the plain look is the default one; \`--full-look\` is all five): a fresh"
    echo "engine opens the level under it (open: reading the level to its first finished frame, what the"
    echo "switches build included), then draws the path of Frame above, 8 headings at each player start,"
    echo "860 × 533 off-screen, each frame finished. The looks take turns round by round (3 rounds, after"
    echo "one warm-up open), so a change of the machine's load falls on all of them; figures are medians"
    echo "over the rounds, ratios are to the plain look of the same level. Processor time counts every"
    echo "thread of the process (the rasteriser's too)."
  else
    echo "Not measured: bench_look is not built or found no OpenArena content."
  fi
  echo
  echo "## Parsing"
  echo
  echo "| what | median ms (processor time) |"
  echo "|---|---|"
  echo "| all OpenArena shader scripts found and split | $(fmt1 "$(cpums bench_parse BM_ShaderScriptsSplit)") |"
  echo "| ... and every shader in them parsed | $(fmt1 "$(cpums bench_parse BM_ShaderScriptsSplitAndParse)") |"
  echo
  if [ -s "$out/levels.txt" ]; then
    echo "All $levels_count OpenArena levels loaded by the inspector (\`kezinspect\`, its own load time,"
    echo "textures included): total $levels_total s, median $levels_median ms per level; $levels_failed did not load."
  else
    echo "Levels: not measured (kezinspect is not built)."
  fi
  echo
  echo "## Content from archives (\`bench_archives\`)"
  echo
  if [ -s "$out/bench_archives.txt" ] && grep -q _median "$out/bench_archives.txt"; then
    unpacked=$(cpums bench_archives BM_OpenFromArchives/0)
    packed=$(cpums bench_archives BM_OpenFromArchives/1)
    echo "| what | median ms (processor time) |"
    echo "|---|---|"
    echo "| mount OpenArena's baseoa (its pk3 archives, levels listed) | $(fmt1 "$(cpums bench_archives BM_MountBaseFolder)") |"
    echo "| oa_thor open to first frame, unpacked folder | $(fmt1 "$unpacked") |"
    echo "| oa_thor open to first frame, from the archives | $(fmt1 "$packed") |"
    echo
    echo "From the archives / unpacked: $(ratio "$packed" "$unpacked") (target at most 1.2: $(met "$(ratio "$packed" "$unpacked")" 1.2 max))."
  else
    echo "Not measured (needs Debian's openarena-data and the unpacked corpus)."
  fi
  echo
  echo "## Long runs: reopen and soak"
  echo
  echo "Reopen (\`bench_reopen\`): one process opens oa_dm1, then aggressor, then oa_dm1 again, ..., a frame"
  echo "drawn after each open; GL textures and display lists alive (every name tested) and resident memory:"
  echo
  if [ -s "$out/reopen.txt" ]; then cat "$out/reopen.txt"; else echo "not measured (no OpenArena content)"; fi
  echo
  echo "Soak (\`bench/memory.sh\`): peak memory of a short and a long run, the walker of its header:"
  echo
  if [ -s "$out/memory.txt" ]; then cat "$out/memory.txt"; else echo "not measured"; fi
  echo
  echo "Scripted soak (\`bench_soak\`): the runner plays the same minute (bowl, kick, walk and jump, throw"
  echo "every kind, grab, drive, freeze and step, slow motion) again and again; wall and processor time per frame"
  echo "and resident memory of the first and last minute (320x240 off-screen), bodies at the end, GL objects around two reopens:"
  echo
  if [ -s "$out/soak.txt" ]; then cat "$out/soak.txt"; else echo "not measured (run with KEZ_SOAK_MINUTES=30)"; fi
  echo
  echo "## Commands"
  echo
  echo "One command: \`bench/run_all.sh\`. It ran:"
  echo
  echo '```'
  cat "$out/commands"
  echo '```'
  echo
  cat bench/findings.md
} >BENCHMARKS.md
echo "BENCHMARKS.md written"
