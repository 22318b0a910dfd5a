#!/usr/bin/env bash
# cold-run.sh [-c CPUS] [-k DIR] [REV]: the README's test command from cold,
# as on a CI machine of two cores: a fresh clone of REV (default HEAD) in a
# new temporary folder, an empty compiler cache of its own, and the run held
# to two of this machine's cores, which is also the count the programs see
# (the pack cook sizes its pool by it), so a many-core host measures what a
# 2-core machine would. Prints the run's phases (scripts/test.sh) and its
# wall time. The folder is removed afterwards; -k DIR keeps each kind's
# ctest logs, per-test CPU seconds and Ninja log (each step's time) there
# first. Needs root (a private mount of the processor list) and a few GB
# under /tmp.
set -euo pipefail
cpus=0,1 keep=
while [ $# -gt 0 ]; do
  case $1 in
    -c) cpus=$2; shift 2 ;;
    -k) keep=$2; shift 2 ;;
    *) break ;;
  esac
done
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
if [ -n "$keep" ]; then
  for f in "$dir"/dusk/build/*/ctest-*.log "$dir"/dusk/build/*/test-cpu.log "$dir"/dusk/build/*/.ninja_log; do
    [ -e "$f" ] || continue
    k=${f%/*}; k=${k##*/}
    mkdir -p "$keep/$k" && cp "$f" "$keep/$k/"
  done
fi
exit $status
