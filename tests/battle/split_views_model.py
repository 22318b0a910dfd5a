"""Model of the split-screen scene rectangles for the split-views test: the
safe rectangles' bounding box stretched to the 640 x 480 screen, every
product and quotient rounded to single precision with struct.

Argument: the seat mask. Prints the view count, then per view its seat and
the scene rectangle as four float32 bit patterns in hex."""
import struct
import sys

FULL = (32, 16, 576, 448)
HALVES = ((32, 16, 576, 220), (32, 240, 576, 220))
QUADS = ((32, 16, 284, 220), (320, 16, 284, 220), (32, 240, 284, 220), (320, 240, 284, 220))


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


mask = int(sys.argv[1])
seats = [s for s in range(4) if mask & (1 << s)]
if len(seats) <= 1:
    views = [(seats[0] if seats else 0, FULL)]
elif len(seats) == 2:
    views = [(seats[0], HALVES[0]), (seats[1], HALVES[1])]
else:
    views = [(s, QUADS[s]) for s in seats]
x0 = min(r[0] for _, r in views)
y0 = min(r[1] for _, r in views)
x1 = max(r[0] + r[2] for _, r in views)
y1 = max(r[1] + r[3] for _, r in views)
sx, sy = f32(640 / f32(x1 - x0)), f32(480 / f32(y1 - y0))
print(len(views))
for seat, (x, y, w, h) in views:
    rect = (f32(f32(x - x0) * sx), f32(f32(y - y0) * sy), f32(w * sx), f32(h * sy))
    print(seat, " ".join("%08x" % bits(v) for v in rect))
