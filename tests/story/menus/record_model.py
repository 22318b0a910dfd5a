# An independent model of the record rows' fade: single precision through
# struct, integer conversions truncating. Prints one line per (row, tick):
#   row tick colour flash hscale flash_colour
# with flash 0 or 1 and hscale as a float32 value.
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def trunc(x):
    return int(math.trunc(x))


def blend(a, b, t):
    t = min(max(t, 0.0), 1.0)
    out = b & 0xFF000000
    for shift in (0, 8, 16):
        ca, cb = float((a >> shift) & 0xFF), float((b >> shift) & 0xFF)
        out |= trunc(f32(f32(cb * t) + f32(ca * f32(1.0 - t)))) << shift
    return out


def row(c, a, t):
    s = t + trunc(f32(f32(-0.3) * c)) - a * trunc(f32(f32(0.2) * c))
    m = max(s, 0)
    fade, turn = trunc(f32(f32(1.5) * c)), trunc(f32(5.0 * c))
    d = trunc(f32(f32(m / fade) * 255.0))
    e = min(d, 255)
    flash, hscale, flash_colour = 0, 0.0, 0
    if 1 <= d <= 63:
        v = 255 if d < 32 else (4 * d) ^ 255
        flash = 1
        hscale = f32(v / 96.0) if v < 96 else 1.0
        flash_colour = (blend(0xFFFFD300, 0xFFFFFFFF, f32(e / 255.0)) & 0xFFFFFF) | (v // 2) << 24
    w = min(trunc(f32(f32(m / turn) * 255.0)), 255)
    colour = (blend(0xFFFFD300, 0xFFFFFFFF, f32(w / 255.0)) & 0xFFFFFF) | e << 24
    return colour, flash, hscale, flash_colour


cadence = int(sys.argv[1])
for a in (0, 1, 4, 10):
    for t in list(range(0, 140)) + [200, 330, 400]:
        colour, flash, hscale, flash_colour = row(cadence, a, t)
        print(a, t, colour, flash, repr(hscale), flash_colour)
