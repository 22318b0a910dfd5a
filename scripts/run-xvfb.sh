#!/usr/bin/env bash
# run-xvfb.sh COMMAND...: runs COMMAND with DISPLAY on an Xvfb of its own and
# stops the server afterwards, exiting with COMMAND's status. Xvfb picks a free
# display itself and writes its number to -displayfd once it accepts
# connections, so parallel tests never race for a number (xvfb-run -a probes
# for one and may lose it to another run before its server binds it), and
# there is no start-up timeout to miss on a loaded machine: the read ends when
# the number comes or the server exits.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: run-xvfb.sh COMMAND..." >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX") || exit 1
xvfb=
child=
cleanup() {
  if [ -n "$child" ]; then kill "$child" 2>/dev/null; wait "$child" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
display=
read -r display <"$dir/display"
if ! [[ "$display" =~ ^[0-9]+$ ]]; then
  echo "run-xvfb.sh: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi

# The command runs in the background so that a signal to this script (a
# ctest timeout) still reaches the cleanup, which stops both.
DISPLAY=":$display" "$@" <&0 &
child=$!
wait "$child"
status=$?
child=
exit "$status"
