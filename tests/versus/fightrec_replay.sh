#!/bin/bash
# Two recordings of one fight are byte-equal; the replay tool prints the
# hash lines of --hash 60 at steps 60..600 and matching samples, alike on
# two runs and for the plain and the packed record.
set -eu
writer=$1 tool=$2 work=$3
rm -rf "$work" && mkdir -p "$work/a" "$work/b"
"$writer" "$work/a"
"$writer" "$work/b"
cmp "$work/a/rec.kgf" "$work/b/rec.kgf"
cmp "$work/a/rec.kgz" "$work/b/rec.kgz"
"$tool" "$work/a/rec.kgf" --cooked "$work/a" --hash 60 > "$work/plain.txt"
"$tool" "$work/a/rec.kgz" --cooked "$work/a" --hash 60 > "$work/packed.txt"
"$tool" "$work/b/rec.kgf" --cooked "$work/b" --hash 60 > "$work/again.txt"
diff "$work/plain.txt" "$work/packed.txt"
diff "$work/plain.txt" "$work/again.txt"
steps=$(grep '^hash ' "$work/plain.txt" | awk '{print $2}' | tr '\n' ' ')
[ "$steps" = "60 120 180 240 300 360 420 480 540 600 " ] || { echo "hash lines at: $steps"; exit 1; }
grep -qx 'fightrec: 601 steps, all 11 samples match' "$work/plain.txt"
# No --hash: no hash lines.
"$tool" "$work/a/rec.kgf" --cooked "$work/a" | grep -c '^hash ' | grep -qx 0
# A damaged sample is reported and fails the run.
python3 - "$work/a/rec.kgf" "$work/bad.kgf" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
h = struct.unpack_from("<I", b, 8)[0]
n = struct.unpack_from("<I", b, h + 4)[0]
b[h + 12 + n * 268 + 4 + 4] ^= 1  # first sample's hash
open(sys.argv[2], "wb").write(bytes(b))
PY
if "$tool" "$work/bad.kgf" --cooked "$work/a" > "$work/bad.txt"; then exit 1; fi
grep -q 'step 59 differs first' "$work/bad.txt"
echo ok
