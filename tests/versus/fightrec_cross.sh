#!/bin/bash
# A fight recorded by one build replays with the other build's fightrec:
# fightrec_cross.sh WRITER TOOL PEER_WRITER PEER_TOOL WORK. The two builds'
# records are byte-equal and every replay prints the same hash lines and
# matching samples.
set -eu
writer=$1 tool=$2 peer_writer=$3 peer_tool=$4 work=$5
for f in "$peer_writer" "$peer_tool"; do
  [ -x "$f" ] || { echo "no peer build: $f"; exit 1; }
done
rm -rf "$work" && mkdir -p "$work/mine" "$work/peer"
"$writer" "$work/mine"
"$peer_writer" "$work/peer"
cmp "$work/mine/rec.kgf" "$work/peer/rec.kgf"
cmp "$work/mine/rec.kgz" "$work/peer/rec.kgz"
"$tool" "$work/peer/rec.kgz" --data "$work/peer/data" --cooked "$work/peer" --hash 60 > "$work/mine_of_peer.txt"
"$peer_tool" "$work/mine/rec.kgz" --data "$work/mine/data" --cooked "$work/mine" --hash 60 > "$work/peer_of_mine.txt"
"$tool" "$work/mine/rec.kgf" --data "$work/mine/data" --cooked "$work/mine" --hash 60 > "$work/mine_of_mine.txt"
diff "$work/mine_of_mine.txt" "$work/mine_of_peer.txt"
diff "$work/mine_of_mine.txt" "$work/peer_of_mine.txt"
[ "$(grep -c '^hash ' "$work/mine_of_mine.txt")" = 10 ]
grep -qx 'fightrec: 601 steps, all 11 samples match' "$work/mine_of_mine.txt"
grep -qx 'fightrec: the world at step 601 matches' "$work/mine_of_mine.txt"
echo ok
