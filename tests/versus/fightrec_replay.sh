#!/bin/bash
# Two recordings of one story fight, whose opponent refills an empty place,
# are byte-equal; the replay tool, over the writer's data folder and cooked
# packs, prints the hash lines of --hash 60 at steps 60..600, matching
# samples and a matching end world, alike on two runs and for the plain and
# the packed record.
set -eu
writer=$1 tool=$2 work=$3
rm -rf "$work" && mkdir -p "$work/a" "$work/b"
"$writer" "$work/a"
"$writer" "$work/b"
cmp "$work/a/rec.kgf" "$work/b/rec.kgf"
cmp "$work/a/rec.kgz" "$work/b/rec.kgz"
"$tool" "$work/a/rec.kgf" --data "$work/a/data" --cooked "$work/a" --hash 60 > "$work/plain.txt"
"$tool" "$work/a/rec.kgz" --data "$work/a/data" --cooked "$work/a" --hash 60 > "$work/packed.txt"
"$tool" "$work/b/rec.kgf" --data "$work/b/data" --cooked "$work/b" --hash 60 > "$work/again.txt"
diff "$work/plain.txt" "$work/packed.txt"
diff "$work/plain.txt" "$work/again.txt"
steps=$(grep '^hash ' "$work/plain.txt" | awk '{print $2}' | tr '\n' ' ')
[ "$steps" = "60 120 180 240 300 360 420 480 540 600 " ] || { echo "hash lines at: $steps"; exit 1; }
grep -qx 'fightrec: 601 steps, all 11 samples match' "$work/plain.txt"
grep -qx 'fightrec: the world at step 601 matches' "$work/plain.txt"
# No --hash: no hash lines.
"$tool" "$work/a/rec.kgf" --data "$work/a/data" --cooked "$work/a" | grep -c '^hash ' | grep -qx 0
# A damaged sample, or a damaged end world hash, is reported and fails the run.
python3 - "$work/a/rec.kgf" "$work/bad.kgf" "$work/bad_end.kgf" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
h = struct.unpack_from("<I", b, 8)[0]
n = struct.unpack_from("<I", b, h + 4)[0]
end = bytearray(b)
b[h + 12 + n * 268 + 4 + 4] ^= 1  # first sample's hash
open(sys.argv[2], "wb").write(bytes(b))
end[-1] ^= 1  # the end world hash, the record's last field
open(sys.argv[3], "wb").write(bytes(end))
PY
if "$tool" "$work/bad.kgf" --data "$work/a/data" --cooked "$work/a" > "$work/bad.txt"; then exit 1; fi
grep -q 'step 59 differs first' "$work/bad.txt"
if "$tool" "$work/bad_end.kgf" --data "$work/a/data" --cooked "$work/a" > "$work/bad_end.txt"; then exit 1; fi
grep -qx 'fightrec: 601 steps, all 11 samples match' "$work/bad_end.txt"
grep -qx 'fightrec: the world at step 601 differs' "$work/bad_end.txt"
echo ok
