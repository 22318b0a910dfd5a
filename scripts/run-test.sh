#!/usr/bin/env bash
# run-test.sh TMPDIR COMMAND...: runs one test with a temporary folder of its
# own, emptied first. Tests name their scratch files after fixed words or the
# pid; in a shared /tmp those meet other worktrees' runs of the same test and
# stale folders of a reused pid (pid_max is small here).
set -euo pipefail
tmp=$1; shift
rm -rf "$tmp"
mkdir -p "$tmp"
export TMPDIR="$tmp" TEST_TMPDIR="$tmp"
exec "$@"
