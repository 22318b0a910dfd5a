#!/usr/bin/env bash
# lumek_host_rooms_test.sh LUMEK_HOST FAKE_ROOMD: under an X server, two
# example hosts meet through the fake room server on 127.0.0.1: one hosts a
# room on UDP port 35355 and removes whoever joins, the other joins by the
# room's code (typed in lower case with a space) and reaches the host over
# the loopback transport, then is removed. A third joins the first room the
# list shows. The fake's log holds the paths and bodies as expected.
set -euo pipefail
host=$1
roomd=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumek-rooms.XXXXXX")
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT

python3 "$roomd" --port-file "$dir/port" --log "$dir/log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.05; done
[ -s "$dir/port" ] || { echo "the fake room server did not start"; exit 1; }
export LUM_ROOM_SERVER_URL="http://127.0.0.1:$(cat "$dir/port")"

# Waits until FILE holds the line LINE.
wait_line() {
  for _ in $(seq 300); do grep -qxF "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  echo "no line '$2' in $1"
  for f in "$dir"/*.out; do echo "== $f"; cat "$f"; done
  exit 1
}

run() {  # name, then the host's options
  local name=$1; shift
  mkdir -p "$dir/$name"
  "$host" --window 320x240 --render 320x240 --data-root "$dir/$name" --frames 4000 "$@" \
    >"$dir/$name.out" 2>"$dir/$name.err" &
  pids+=($!)
}

run hoster --host-room 35355
wait_line "$dir/hoster.out" "session Hosting room ABCD"
run joiner --join-code "ab cd"
wait_line "$dir/joiner.out" "join_state trying_lan_direct"
wait_line "$dir/joiner.out" "session Joined room ABCD"
wait_line "$dir/joiner.out" "join_state connected"
wait_line "$dir/hoster.out" "notice DefaultProfile joined"

run listed --join-first-room
wait_line "$dir/listed.out" "session Joined room ABCD"

# A host that removes members: the removed client learns of it from its heartbeat.
run kicker --host-room 35356 --kick-members
wait_line "$dir/kicker.out" "session Hosting room BCDE"
run kicked --join-code BCDE
wait_line "$dir/kicked.out" "session Joined room BCDE"
wait_line "$dir/kicker.out" "session Kicked DefaultProfile"
wait_line "$dir/kicked.out" "session Removed from online room"
wait_line "$dir/kicked.out" "notice Removed from online room"

grep -q NONCANONICAL "$dir/log" && { echo "a body that is not compact sorted JSON:"; grep NONCANONICAL "$dir/log"; exit 1; }
# The joiner's requests, in order among everyone's, exactly as sent.
cat >"$dir/want" <<'LOG'
GET /rooms/ABCD 
POST /rooms/ABCD/join_attempt {"display_name":"DefaultProfile"}
POST /rooms/ABCD/join {"display_name":"DefaultProfile","join_token":"token-1"}
POST /rooms/ABCD/heartbeat {"display_name":"DefaultProfile","member_id":"m2"}
POST /rooms/BCDE/remove_member {"host_secret":"secret-BCDE","member_id":"m5"}
POST /rooms/BCDE/heartbeat {"display_name":"DefaultProfile","member_id":"m5"}
LOG
python3 - "$dir/want" "$dir/log" <<'PY' || { cat "$dir/log"; exit 1; }
import sys
want = open(sys.argv[1], encoding="utf-8").read().splitlines()
log = open(sys.argv[2], encoding="utf-8").read().splitlines()
at = 0
for line in want:
    while at < len(log) and log[at] != line:
        at += 1
    if at == len(log):
        sys.exit("missing, or out of order, in the room server's log: " + line)
    at += 1
PY
echo "lumek_host_rooms_test: two hosts met through the room server, joined by code and by list, and a kick removed the client"
