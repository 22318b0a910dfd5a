#!/usr/bin/env bash
# cold-run.sh [-c CPUS] [REV]: the README's test command from cold, as on a
# CI machine of two cores: a fresh clone of REV (default HEAD) in a new
# temporary folder, an empty compiler cache of its own, and the run held to
# two of this machine's cores, which is also the count the programs see
# (the pack cook sizes its pool by it), so a many-core host measures what a
# 2-core machine would. Prints the run's phases (scripts/test.sh) and its
# wall time; the folder is removed afterwards. Needs root (a private mount
# of the processor list) and a few GB under /tmp.
set -euo pipefail
cpus=0,1
if [ "${1:-}" = "-c" ]; then cpus=$2; shift 2; fi
rev=${1:-HEAD}
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "cold-run.sh: needs root (unshare -m)" >&2; exit 2; }
n=$(tr ',' '\n' <<<"$cpus" | grep -c .)

dir=$(mktemp -d /tmp/dusk-cold.XXXXXX)
trap 'rm -rf "$dir"' EXIT
git clone -q "$root" "$dir/dusk"
git -C "$dir/dusk" checkout -q "$(git -C "$root" rev-parse "$rev")"
echo "0-$((n - 1))" >"$dir/online"

start=$(date +%s)
status=0
# shellcheck disable=SC2016  # the inner shell expands its own arguments
unshare -m bash -c '
  mount --bind "$1/online" /sys/devices/system/cpu/online &&
  cd "$1/dusk" && CCACHE_DIR="$1/ccache" taskset -c "$2" bash scripts/test.sh' _ "$dir" "$cpus" || status=$?
echo "wall: $(( $(date +%s) - start )) s on $n cores ($cpus)"
exit $status
