#!/usr/bin/env bash
# run-test.sh TMPDIR COMMAND...: runs one test with a temporary folder of its
# own, emptied first. Tests name their scratch files after fixed words or the
# pid; in a shared /tmp those meet other worktrees' runs of the same test and
# stale folders of a reused pid (pid_max is small here).
# With DUSK_TEST_CPU_LOG set, the test's CPU seconds (its processes' user +
# sys, Xvfb and the programs it runs included) are added to that file as
# "SECONDS NAME", so a run can tell which tests its budget goes to.
set -euo pipefail
tmp=$1; shift
rm -rf "$tmp"
mkdir -p "$tmp"
export TMPDIR="$tmp" TEST_TMPDIR="$tmp"
# Mesa's software device starts a rasteriser thread a core: on many cores the
# tests' frames spend more CPU handing tiles to them than drawing (about a
# quarter of a rendering test's seconds). None: the frames draw on the
# device's own thread, which costs the least CPU (5-9 % below two threads),
# and the tests run side by side anyway. The pictures do not change with
# the count.
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
# ImageMagick, which the tests check pictures against, on one thread: its
# threads' spinning only costs CPU on these small pictures.
export MAGICK_THREAD_LIMIT="${MAGICK_THREAD_LIMIT:-1}"
[ -n "${DUSK_TEST_CPU_LOG:-}" ] || exec "$@"
set +e
"$@"
status=$?
# times' second line: the waited-for children's user and sys, as 1m2.345s.
times > "$tmp.times"
awk -v name="${tmp##*/tmp/}" 'NR == 2 {
  split($1, u, /[ms]/); split($2, s, /[ms]/)
  printf "%.1f %s\n", u[1] * 60 + u[2] + s[1] * 60 + s[2], name }' "$tmp.times" >> "$DUSK_TEST_CPU_LOG"
rm -f "$tmp.times"
exit "$status"
