#!/usr/bin/env bash
# run-fuzz.sh BINARY WORKDIR SECONDS [SEED_DIR ...] -- [libFuzzer flags]
# Runs one harness for a bounded time on a scratch corpus seeded from the
# given folders; a crash, leak or timeout makes libFuzzer exit non-zero.
set -euo pipefail
bin=$1 work=$2 secs=$3; shift 3
seeds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do seeds+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
mkdir -p "$work" "$work.artifacts"
# A temporary folder of the harness's own, emptied each run (see run-test.sh).
rm -rf "$work.tmp" && mkdir -p "$work.tmp"
export TMPDIR="$work.tmp"
exec "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work.artifacts/" "$@" "$work" "${seeds[@]}"
