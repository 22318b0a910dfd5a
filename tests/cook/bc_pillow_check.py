# Decodes DDS files with Pillow and compares them with the raw RGBA the
# test wrote beside them. Usage: bc_pillow_check.py TOLERANCE dds raw [dds raw ...]
import sys
from PIL import Image

tol = int(sys.argv[1])
bad = 0
for dds, raw in zip(sys.argv[2::2], sys.argv[3::2]):
    im = Image.open(dds).convert("RGBA")
    got = im.tobytes()
    want = open(raw, "rb").read()
    if len(got) != len(want):
        print(f"{dds}: size {len(got)} != {len(want)}")
        bad += 1
        continue
    worst = max(abs(a - b) for a, b in zip(got, want))
    if worst > tol:
        first = next(i for i, (a, b) in enumerate(zip(got, want)) if abs(a - b) > tol)
        print(f"{dds}: differs by {worst} (first at byte {first}: {got[first]} vs {want[first]})")
        bad += 1
sys.exit(1 if bad else 0)
