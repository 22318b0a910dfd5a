#!/usr/bin/env bash
# fuzz-corpus.sh [-t SECONDS] [-b KIB] [REGEX]: grows the committed corpora in
# fuzz/corpora/NAME. Builds the asan kind (it holds the harnesses), fuzzes each (or those
# whose name matches REGEX) for SECONDS (default 120; 0 only re-minimises)
# from its committed corpus and seeds, exactly as its test runs but longer,
# then merges what it reached into fuzz/corpora/NAME. The merge keeps only
# inputs that add coverage beyond the harness's own seeds, so a test run
# replays everything the long runs reached before it fuzzes on. A folder over
# KIB (default 128) is merged again on edges alone, then with shorter inputs,
# until it fits: every test run reads it, and every clone carries it.
# Harnesses run DUSK_JOBS at a time. Commit the corpora afterwards.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

secs=120 budget=128
while [ $# -gt 0 ]; do
  case $1 in
    -t) secs=$2; shift 2 ;;
    -b) budget=$2; shift 2 ;;
    *) break ;;
  esac
done
filter=${1:-.}
build=$DUSK_ROOT/build/asan
scratch=$build/corpus-work
corpora=$DUSK_ROOT/fuzz/corpora

dusk_build asan
mkdir -p "$scratch" "$corpora"

# Each harness's test command, one harness a line, tab-separated:
# name, working folder, binary, seed folders (space-separated), libFuzzer flags.
(cd "$build" && ctest --show-only=json-v1) | /usr/bin/python3 -c '
import json, re, sys
filt = re.compile(sys.argv[1])
for t in json.load(sys.stdin)["tests"]:
    cmd = t.get("command") or []
    runner = [i for i, a in enumerate(cmd) if a.endswith("/run-fuzz.sh")]
    if not runner or not filt.search(t["name"]):
        continue
    args = cmd[runner[0] + 1:]
    cut = args.index("--")
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    print("\t".join([t["name"], props.get("WORKING_DIRECTORY", "."), args[0],
                     " ".join(args[3:cut]), " ".join(args[cut + 1:])]))
' "$filter" > "$scratch/harnesses.tsv"
[ -s "$scratch/harnesses.tsv" ] || { echo "no harness matches $filter"; exit 1; }

# The tests that write generated seeds (FIXTURES_SETUP) run first, as in ctest.
(cd "$build" && ctest -L fuzz -R '_seeds$' --output-on-failure) >/dev/null

grow() {  # one line of harnesses.tsv
  local name cwd bin seedlist flagstr
  IFS=$'\t' read -r name cwd bin seedlist flagstr <<<"$1"
  local seeds=() flags=()
  read -ra seeds <<<"$seedlist"
  read -ra flags <<<"$flagstr"
  local dir=$scratch/$name own=$corpora/$name
  rm -rf "$dir" && mkdir -p "$dir/run" "$dir/tmp"
  # The run: the test's own command, longer, on a scratch corpus; new inputs
  # land in $dir/run (the first folder), the seeds are only read.
  if [ "$secs" -gt 0 ] &&
     ! (cd "$cwd" && ASAN_OPTIONS=detect_leaks=1 "$DUSK_ROOT/scripts/run-fuzz.sh" "$bin" "$dir/run" "$secs" \
          "${seeds[@]}" -- "${flags[@]}") >"$dir/run.log" 2>&1; then
    echo "$name: FAILED, see $dir/run.log and $dir/run.artifacts"
    return 1
  fi
  local inputs=("$dir/run") cap=() size
  [ -d "$own" ] && inputs+=("$own")
  while :; do
    # The merge starts from the seeds (kept apart by name and dropped after),
    # so only inputs that reach further than the seeds are kept.
    rm -rf "$dir/merged" && mkdir -p "$dir/merged"
    local s f i=0
    for s in "${seeds[@]}"; do
      [ "$s" = "$own" ] && continue
      while IFS= read -r -d '' f; do
        cp "$f" "$dir/merged/seed-$i"; i=$((i + 1))
      done < <(find "$s" -type f -print0)
    done
    if ! (cd "$cwd" && ASAN_OPTIONS=detect_leaks=1 TMPDIR="$dir/tmp" "$bin" -merge=1 -timeout=10 \
            -rss_limit_mb=2048 -artifact_prefix="$dir/" "${flags[@]}" "${cap[@]}" "$dir/merged" "${inputs[@]}") \
          >"$dir/merge.log" 2>&1; then
      echo "$name: merge FAILED, see $dir/merge.log"
      return 1
    fi
    rm -f "$dir"/merged/seed-*
    size=$(du -sb --apparent-size "$dir/merged" | cut -f1)
    [ "$size" -le $((budget * 1024)) ] && break
    # Over budget: first keep only inputs that reach new edges (not new hit
    # counts), then cut the inputs to half the longest kept, again and again
    # (a later -max_len overrides the harness's own).
    if [ ${#cap[@]} -eq 0 ]; then
      cap=(-use_counters=0)
    else
      local longest; longest=$(find "$dir/merged" -type f -printf '%s\n' | sort -n | tail -1)
      [ "$longest" -le 128 ] && break
      cap=(-use_counters=0 -max_len=$((longest / 2)))
    fi
  done
  rm -rf "$own"
  [ -n "$(ls -A "$dir/merged")" ] && mv "$dir/merged" "$own"
  printf '%s: %s bytes in %s inputs%s (%s)\n' "$name" "$size" "$(find "$own" -type f 2>/dev/null | wc -l)" \
    "${cap:+, ${cap[*]}}" "$(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/run.log" 2>/dev/null | tail -1)"
}
export -f grow
export DUSK_ROOT scratch corpora secs budget

status=0
tr '\n' '\0' < "$scratch/harnesses.tsv" | xargs -0 -P "$DUSK_JOBS" -I{} bash -c 'grow "$1"' _ {} || status=1
echo "corpora: $(du -sb --apparent-size "$corpora" | cut -f1) bytes in $(find "$corpora" -type f | wc -l) inputs"
exit $status
