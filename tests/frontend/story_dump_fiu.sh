#!/bin/bash
# story_dump_fiu.sh FIU_RUN DRIVER: the story dump with libfiu failing each
# POSIX call of its write in turn. Each run must report failure with the one
# line, keep the old dump byte for byte and leave no temporary; a control
# run without a fault must replace the dump.
set -u
fiu=$1
driver=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
old=$'state 0x1 previous 0x0\nan older dump\n'

status=0
for point in posix/io/rw/write posix/io/sync/fsync posix/io/dir/rename; do
  dump="$work/${point##*/}/dump.txt"
  mkdir -p "${dump%/*}"
  printf '%s' "$old" >"$dump"
  before=$status
  KESTRELGRIND_STORY_DUMP="$dump" "$fiu" -x -c "enable name=$point" "$driver" 2>"$work/err.txt"
  rc=$?
  if [ $rc -ne 1 ]; then
    echo "FAIL: with $point failing, the dump exited $rc (1 expected)"; status=1
  fi
  if [ "$(cat "$work/err.txt")" != "story dump: can't write $dump" ]; then
    echo "FAIL: with $point failing, standard error was:"; cat "$work/err.txt"; status=1
  fi
  if [ "$(cat "$dump"; echo x)" != "${old}x" ]; then
    echo "FAIL: with $point failing, the old dump changed"; status=1
  fi
  if [ -e "$dump.tmp" ]; then
    echo "FAIL: with $point failing, $dump.tmp was left"; status=1
  fi
  [ $status -eq "$before" ] && echo "ok: with $point failing the old dump survives whole"
done

dump="$work/control/dump.txt"
mkdir -p "${dump%/*}"
printf '%s' "$old" >"$dump"
if ! KESTRELGRIND_STORY_DUMP="$dump" "$driver"; then
  echo "FAIL: without a fault the dump failed"; status=1
elif [ "$(head -n1 "$dump")" != "state 0x28 previous 0x2" ] || [ -e "$dump.tmp" ]; then
  echo "FAIL: without a fault the dump was not replaced"; status=1
else
  echo "ok: control run replaced the dump"
fi
exit $status
