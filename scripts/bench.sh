#!/usr/bin/env bash
# Builds the release kind, runs every benchmark in build/release/bench and
# prints one line per figure: ours, the peer, the ratio and the goal.
#
# A benchmark becomes a figure by reporting user counters, higher is better:
#   ours           our figure (a rate: MB/s, blocks/s, frames/s, x real time)
#   peer           the same measured on the peer in the same run (optional)
#   quality_ours   optional, with quality_peer: ours must not be lower
# and says what the numbers are in its label. The ratio is ours / peer, or
# ours alone without a peer. Figures are named "binary:benchmark"; a figure
# missing from the table below is still printed, with no goal. Benchmarks
# written before this convention join through the table's other two forms:
#   binary:benchmark@counter   ours = that counter, no peer
#   binary:ours_bench~peer     ours and peer = runs per second of the two
#
#   scripts/bench.sh [--repetitions N] [--filter REGEX]   (medians of N runs, 3 by default)
# The exit status is 1 when a figure of the table misses its goal or is not
# reported.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Goals, one line per figure: name, least ratio (ours / peer, or ours alone),
# and the goal in words.
GOALS='
lsexp_bench:BM_ParseVsMemchr                                0.5  parse within 2x of a memchr scan of the same 8 MB
mpeg_video_bench:BM_OursVsLibavcodec                        1.0  MPEG-1 640x480 decode faster than libavcodec, one thread
audio_mix_bench:BM_Mix64VoicesReverbThreeStreams@x_real_time 200 64 voices + reverb + 3 streams at 200x real time, one core
render_bench:BM_FullFrame@fps                               60   1280x960, 2,000 sprites + 500 items at 60 frames/s
bc_bench:BM_EdgesVsSquish/bc1                               1.0  BC1 "edges" at least libsquish best speed, PSNR not lower
bc_bench:BM_EdgesVsSquish/bc3                               1.0  BC3 "edges" at least libsquish best speed, PSNR not lower
collision_bench:BM_GridSegmentTest~BM_BulletRayTest         0.5  grid segment test within 2x of Bullet rayTest
collision_bench:BM_GridLineTest~BM_BulletRayTest            0.5  grid line test within 2x of Bullet rayTest
collision_bench:BM_GridPushSphere~BM_BulletSphereContact    0.5  sphere push-out within 2x of Bullet contactTest
collision_bench:BM_GridSweepBody~BM_BulletSphereContact     0.5  body sweep within 2x of Bullet contactTest
talk_bench:BM_DrawListSort                                  0.667 talk draw list sort of 300 items within 1.5x of std::stable_sort
talk_bench:BM_LoadScript                                    0.5  talk_load_script of a 2,000-script bark.sexp within 2x of parsing its files
talk_bench:BM_LoadScript@ours                               62.5 talk_load_script of a 2,000-script bark.sexp under 16 ms
talk_bench:BM_CanvasRender                                  0.333 talk canvas frame within 3x of SDL_BlitScaled of its items
talk_bench:BM_CanvasRender@ours                             125  talk canvas frame under 8 ms
tables_bench:BM_battle_load_vs_parse                        0.5  battle asset load + stage props within 2x of parsing the same pack entries
world_bench:BM_Tick@steps_per_second                       1000 busy fight (6 firing, 1,024 shots, 100 props): copy + step + hashes under 1 ms
world_bench:BM_Tick@x_memcpy                               0    the same step in 335,920-byte memcpys of the run (reported; the goal is the line above)
world_bench:BM_SixThinks~BM_Copy                           1.0  six AI thinks of an even step below one World copy
'

reps=3
filter=.
while [ $# -gt 0 ]; do
  case $1 in
    --repetitions) reps=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    *) echo "usage: $0 [--repetitions N] [--filter REGEX]" >&2; exit 2 ;;
  esac
done

DUSK_JOBS=${DUSK_JOBS:-$(nproc)}
dusk_log "building the release kind"
dusk_build release >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One core's dependent additions a second, about its clock: far below the
# machine's rated clock, or far apart before and after, says the host was not
# calm and the figures held to a fixed number are low for it.
host_speed() {
  "$DUSK_ROOT/build/release/bench/host_bench" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys; print("%.2fG" % (json.load(sys.stdin)["benchmarks"][0]["ours"] / 1e9))' ||
    echo "unknown"
}
dusk_log "load before: $(cut -d' ' -f1-3 /proc/loadavg); one core: $(host_speed) dependent additions a second"
for b in "$DUSK_ROOT"/build/release/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  name=$(basename "$b")
  [ "$name" = host_bench ] && continue
  dusk_log "running $name"
  (cd "$DUSK_ROOT/build/release" &&
     DUSK_SOURCE_DIR="$DUSK_ROOT" DUSK_BINARY_DIR="$DUSK_ROOT/build/release" \
     "$b" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
          --benchmark_filter="$filter" --benchmark_format=json --benchmark_out="$out/$name.json" \
          --benchmark_out_format=json >/dev/null 2>"$out/$name.log") ||
    { echo "== $name failed:" >&2; tail -5 "$out/$name.log" >&2; }
done
dusk_log "load after: $(cut -d' ' -f1-3 /proc/loadavg); one core: $(host_speed) dependent additions a second"

GOALS="$GOALS" python3 - "$out" <<'EOF'
import json, os, sys, glob

goals = {}
order = []
for line in os.environ["GOALS"].strip().splitlines():
    key, least, words = line.split(None, 2)
    goals[key] = (float(least), words)
    order.append(key)

runs_by = {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    binary = os.path.basename(path)[: -len(".json")]
    try:
        with open(path) as f:
            runs = json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        continue
    for r in runs:
        # Medians when repeated, the single run otherwise.
        if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
            continue
        name = r.get("run_name", r["name"])
        if name.endswith("/real_time"):  # UseRealTime's suffix is not part of the figure
            name = name[: -len("/real_time")]
        runs_by[binary + ":" + name] = r

def per_second(r):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[r.get("time_unit", "ns")]
    return 1.0 / (r["real_time"] * scale)

def figure(key):
    """(ours, peer or None, the run) of a table key, or None."""
    if "@" in key:
        name, counter = key.split("@", 1)
        r = runs_by.get(name)
        return (r[counter], None, r) if r and counter in r else None
    if "~" in key:
        name, peer = key.split("~", 1)
        r, p = runs_by.get(name), runs_by.get(name.split(":", 1)[0] + ":" + peer)
        return (per_second(r), per_second(p), r) if r and p else None
    r = runs_by.get(key)
    return (r["ours"], r.get("peer"), r) if r and "ours" in r else None

def fmt(v):
    for div, suffix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if abs(v) >= div:
            return "%.3g%s" % (v / div, suffix)
    return "%.3g" % v

met_all = True
W = 60
print("%-*s %9s %9s %8s %8s" % (W, "figure", "ours", "peer", "ratio", "goal"))
untabled = sorted(k for k, r in runs_by.items() if "ours" in r and k not in goals)
for key in order + untabled:
    least, words = goals.get(key, (None, ""))
    f = figure(key)
    if f is None:
        print("%-*s %9s %9s %8s %8s  not reported  (%s)" % (W, key, "-", "-", "-", ">=%g" % least, words))
        met_all = False
        continue
    ours, peer, r = f
    ratio = ours / peer if peer else ours
    ok = least is None or ratio >= least
    note = r.get("label", "")
    if "quality_ours" in r and "quality_peer" in r:
        q_ok = r["quality_ours"] >= r["quality_peer"]
        ok = ok and q_ok
        note = "quality %.2f vs %.2f; %s" % (r["quality_ours"], r["quality_peer"], note)
    verdict = "-" if least is None else ("met" if ok else "MISSED")
    if least is not None and not ok:
        met_all = False
    goal = "-" if least is None else (">=%gx" % least if peer else ">=%g" % least)
    print("%-*s %9s %9s %8s %8s  %s  (%s%s)" % (
        W, key, fmt(ours), fmt(peer) if peer else "-", ("%.2fx" % ratio) if peer else fmt(ratio),
        goal, verdict, note, "; " + words if words else ""))
sys.exit(0 if met_all else 1)
EOF
