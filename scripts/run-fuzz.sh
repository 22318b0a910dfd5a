#!/usr/bin/env bash
# run-fuzz.sh BINARY WORKDIR SECONDS [SEED_DIR ...] -- [libFuzzer flags]
# Runs one harness for a bounded time on a scratch corpus seeded from the
# given folders; a crash, leak or timeout makes libFuzzer exit non-zero.
# libFuzzer writes new inputs only into the first folder (WORKDIR, in the
# build tree); the seed folders, the committed corpus among them, are read.
set -euo pipefail
bin=$1 work=$2 secs=$3; shift 3
seeds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  # A harness's committed corpus exists once scripts/fuzz-corpus.sh has grown
  # one; any other missing seed folder is a fault libFuzzer reports.
  if [ -d "$1" ] || [[ "$1" != */fuzz/corpora/* ]]; then seeds+=("$1"); fi
  shift
done
[ "${1:-}" = "--" ] && shift
mkdir -p "$work" "$work.artifacts"
# A temporary folder of the harness's own, emptied each run (see run-test.sh).
rm -rf "$work.tmp" && mkdir -p "$work.tmp"
export TMPDIR="$work.tmp"
exec "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work.artifacts/" "$@" "$work" "${seeds[@]}"
