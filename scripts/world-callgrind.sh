#!/usr/bin/env bash
# Instructions a step of the busy fight (World copy + world_step + part
# hashes) and of the six AI thinks of an even step, counted by callgrind over
# 600 rounds less a run of none (the set-up): the repeatable figures beside
# the timed ones of scripts/bench.sh.
#   scripts/world-callgrind.sh [ROUNDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
rounds=${1:-600}
DUSK_JOBS=${DUSK_JOBS:-$(nproc)}
dusk_log "building world_fight_steps (release)"
dusk_build release --target world_fight_steps >/dev/null
bin="$DUSK_ROOT/build/release/bin/world_fight_steps"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Total instructions of one run.
count() {  # MODE N
  valgrind --tool=callgrind --callgrind-out-file="$out/cg.$1.$2" "$bin" "$1" "$2" >/dev/null 2>"$out/log.$1.$2"
  sed -n 's/^summary: *//p' "$out/cg.$1.$2"
}

for mode in tick thinks; do
  base=$(count "$mode" 0)
  full=$(count "$mode" "$rounds")
  per=$(( (full - base) / rounds ))
  case $mode in
    tick) what="busy fight copy + step + hashes" ;;
    thinks) what="six AI thinks of an even step" ;;
  esac
  printf '%s: %d instructions a round (%d rounds)\n' "$what" "$per" "$rounds"
done
