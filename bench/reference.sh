#!/bin/sh
# The reference Quake 3 engine (Debian ioquake3 + openarena) on oa_dm1: records a demo that visits
# the level's eight player starts and turns a full circle at each (the same views as the frame
# benchmark), then plays it back as a timedemo at 860x533 under Xvfb with software GL, network off.
# Usage: bench/reference.sh <work folder>   Prints "frames seconds fps all-fps" (the median run, then
# every run's frames/s, comma-separated; KEZ_REFERENCE_RUNS runs, default 3) or a line "SKIP: ...".
# With KEZ_REFERENCE_LOAD=1 two more fields follow: the map load in seconds (devmap to the end of
# loading, just before the first frame) and the client's part of it as the engine prints it
# ("CL_InitCGame: <s> seconds"); "n/a" where the run did not show it.
# Another level: KEZ_REFERENCE_LEVEL (a map name) and KEZ_REFERENCE_STARTS (its views, "x:y:z:yaw"
# in Quake 3 axes, space-separated; bench/compare.sh takes them from the level's player starts).
# Each run's peak resident memory goes into <work folder>/engine.log as "peak_resident_KB:<n>".
set -u
work=${1:-build/bench/reference}
mkdir -p "$work"
work=$(cd "$work" && pwd)

if [ ! -x /usr/games/openarena ] || [ ! -x /usr/lib/ioquake3/ioquake3 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo -n"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends ioquake3 openarena \
    >"$work/apt.log" 2>&1 || true
fi
if [ ! -x /usr/games/openarena ]; then
  echo "SKIP: the Debian packages ioquake3 and openarena could not be installed (see $work/apt.log)"
  exit 0
fi

home="$work/home"
mkdir -p "$home/baseoa/demos"
level=${KEZ_REFERENCE_LEVEL:-oa_dm1}
# The player starts of oa_dm1 in file order (Quake 3 axes: x, y, z up; yaw in degrees).
# Ours turns right by 10 degrees a frame: yaw decreases in Quake 3's counter-clockwise angles.
starts=${KEZ_REFERENCE_STARTS:-"280:1416:-120:180 1128:1424:72:225 104:1392:24:90 -432:1596:24:180 -656:976:24:90 -560:768:24:0 576:752:24:0 324:1156:24:180"}
steps=${KEZ_BENCH_TURN_STEPS:-36}
name=benchpath
[ "$level" = oa_dm1 ] || name="benchpath_$level"
{
  echo "record $name"
  echo "wait 10"
  for s in $starts; do
    IFS=: read -r x y z a <<END
$s
END
    i=0
    while [ $i -lt "$steps" ]; do
      echo "setviewpos $x $y $z $((a - i * 360 / steps))"
      echo "wait 2"
      i=$((i + 1))
    done
  done
  echo "stoprecord"
  echo "wait 10"
  echo "quit"
} >"$home/baseoa/$name.cfg"

# cg_fov is the horizontal field of view: ours, 45 degrees vertical at 860 x 533, is 67.5.
common="+set fs_homepath $home +set com_homepath . +set r_mode -1 +set r_customwidth 860 +set r_customheight 533
 +set r_fullscreen 0 +set s_initsound 0 +set net_enabled 0 +set cl_allowDownload 0 +set com_introplayed 1
 +set cl_renderer opengl1 +set r_swapInterval 0 +set com_maxfps 0 +set cg_fov 67.5"
measure=""
[ -x /usr/bin/time ] && measure="/usr/bin/time -f peak_resident_KB:%M"
run() {
  LIBGL_ALWAYS_SOFTWARE=1 timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" $measure /usr/games/openarena $common "$@" \
    >>"$work/engine.log" 2>&1
}
: >"$work/engine.log"
demo="$home/baseoa/demos/$name.dm_71"
if [ ! -s "$demo" ]; then
  # Recording: server and client at 20 frames/s, so each view gets its own snapshot.
  run +set sv_fps 20 +set com_maxfps 20 +set sv_pure 0 +set g_doWarmup 0 +devmap "$level" +wait 100 +exec "$name.cfg"
fi
if [ ! -s "$demo" ]; then
  echo "SKIP: recording the demo failed (see $work/engine.log)"
  exit 0
fi
# The map load, timed from the engine's own lines as it prints them (line-buffered): from
# "Server Initialization" (devmap starts) to "Com_TouchMemory" (the last step of loading, before
# the first frame). The stamper stops reading there, so the engine ends at its next line (or
# after 300 frames).
load=""
if [ "${KEZ_REFERENCE_LOAD:-0}" = 1 ]; then
  stamper='import sys, time
t0 = time.monotonic()
for line in sys.stdin:
    print("%.3f %s" % (time.monotonic() - t0, line.rstrip("\n")), flush=True)
    if "Com_TouchMemory" in line:
        break'
  LIBGL_ALWAYS_SOFTWARE=1 timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" stdbuf -oL -eL /usr/games/openarena \
    $common +set sv_pure 0 +set g_doWarmup 0 +devmap "$level" +wait 300 +quit 2>&1 | python3 -c "$stamper" \
    >"$work/load.log" 2>&1
  load=$(awk '/Server Initialization/ && s == "" { s = $1 } /Com_TouchMemory/ && s != "" { printf "%.2f", $1 - s; exit }' \
    "$work/load.log")
  cgame=$(sed -n 's/^[0-9.]* CL_InitCGame: *\([0-9.]*\) seconds.*/\1/p' "$work/load.log" | head -1)
  load=" ${load:-n/a} ${cgame:-n/a}"
fi

# A playback lasts a few seconds, so one run swings with the load of the shared cores: the median
# of several runs is reported, with every run's frame rate after it.
runs=${KEZ_REFERENCE_RUNS:-3}
: >"$work/results"
i=0
while [ $i -lt "$runs" ]; do
  : >"$work/engine.log"
  run +set timedemo 1 +set nextdemo quit +demo "$name"
  # ioquake3 prints "<frames> frames <seconds> seconds <fps> fps <min/avg/max/stddev> ms".
  grep -E "^[0-9]+ frames,? [0-9.]+ seconds:? [0-9.]+ fps" "$work/engine.log" | tail -1 |
    sed -E 's/^([0-9]+) frames,? ([0-9.]+) seconds:? ([0-9.]+) fps.*/\1 \2 \3/' >>"$work/results"
  i=$((i + 1))
done
if [ ! -s "$work/results" ]; then
  echo "SKIP: the timedemo printed no result (see $work/engine.log)"
  exit 0
fi
all=$(sort -n -k3 "$work/results" | awk '{ printf "%s%s", sep, $3; sep = "," }')
median=$(sort -n -k3 "$work/results" | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }')
echo "$median $all$load"
