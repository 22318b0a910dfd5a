"""Reads the pass constant blocks dumped by pass_blocks_test and checks every
field against values computed here from the same fixture, in double
precision. Usage: pass_blocks_reader.py DIR"""
import math
import os
import struct
import sys

# ---- the fixture (as in pass_blocks_test.cpp) ----
VIEW = [0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, -3, 20, 1]
PROJ = [1.5, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.0001, 1, 0, 0, -0.1, 0]
WORLD = [2, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1]
EYE = [-20, 3, 5]
RECT = [32, 16, 576, 448]
T = 0.0
LIGHT_DIR = [1, -2, 2]
LIGHT_COLOUR = [0.8, 0.6, 0.4, 0.7]
AMBIENT = [0.1, 0.2, 0.3, 0.9]
THIRD = [0.5, 0.25, 0.125, 1]
POINTS = [[0, -1000, 0], [1, 2, 13], [1, 2, 8], [20000, 0, 0], [1, 2, -7], [0, 30000, 0]]
POINT_COLOURS = [0xFF000000 | (0x11 * (i + 1)) << 16 | (0x22 * (i + 1)) << 8 | (0x05 * (i + 1)) for i in range(6)]
POINT_RANGES = [10.0 * (i + 1) for i in range(6)]
HEIGHT_SCALE = 4.0
BOX_CENTRE = [1, 2, 3]
EXTRA = [0.5 + 0.25 * i for i in range(10)]
EXTRA[5] = 1.75
PART_COLOUR = 0x80FF8040
PART_VALUE = 12.5
# The skinned pick: light 2 is nearest the entry's translation (1, 2, 3);
# lamp 1 of the clamped zone-0 range.
LAMP = ([1, 2, 50], [0, 0, 1], [0.4, 0.5, 0.6])


def mul(a, b):  # a x b, column-major
    return [sum(a[4 * k + r] * b[4 * c + k] for k in range(4)) for c in range(4) for r in range(4)]


def inverse(m):
    rows = [[m[4 * c + r] for c in range(4)] + [1.0 if r == i else 0.0 for i in range(4)] for r in range(4)]
    for c in range(4):
        p = max(range(c, 4), key=lambda r: abs(rows[r][c]))
        rows[c], rows[p] = rows[p], rows[c]
        d = rows[c][c]
        rows[c] = [v / d for v in rows[c]]
        for r in range(4):
            if r != c:
                f = rows[r][c]
                rows[r] = [a - f * b for a, b in zip(rows[r], rows[c])]
    return [rows[r][4 + c] for c in range(4) for r in range(4)]


def direction(m, v):
    return [sum(m[4 * k + r] * v[k] for k in range(3)) for r in range(3)]


def point(m, v):
    p = [sum(m[4 * k + r] * v[k] for k in range(3)) + m[12 + r] for r in range(4)]
    return [p[i] / p[3] for i in range(3)] if p[3] else p[:3]


def normalize(v):
    n = math.sqrt(sum(x * x for x in v))
    return [x / n for x in v]


def colour(c):
    return [((c >> 16) & 255) / 255, ((c >> 8) & 255) / 255, (c & 255) / 255]


def rotation_y(a):
    c, s = math.cos(a), math.sin(a)
    return [c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1]


IDENTITY = [1.0 if c == r else 0.0 for c in range(4) for r in range(4)]
WVP = mul(mul(PROJ, VIEW), WORLD)
TO_LIGHT = normalize([-x for x in LIGHT_DIR])
INV_WORLD = inverse(WORLD)

failures = []


def check(block, data, offset, want, exact=False):
    got = struct.unpack_from("<%df" % len(want), data, offset)
    for i, (g, w) in enumerate(zip(got, want)):
        w = struct.unpack("<f", struct.pack("<f", w))[0]
        ok = (g == w and math.copysign(1, g) == math.copysign(1, w)) if exact else \
            abs(g - w) <= 1e-5 * max(1.0, abs(w))
        if not ok:
            failures.append("%s +%d: got %r want %r" % (block, offset + 4 * i, g, w))


def load(dir, name, size):
    with open(os.path.join(dir, name), "rb") as f:
        data = f.read()
    if len(data) != size:
        failures.append("%s: %d bytes, want %d" % (name, len(data), size))
        data = data.ljust(size, b"\0")
    return data


def main(dir):
    d = load(dir, "lit", 288)
    check("lit", d, 0, WORLD + VIEW + PROJ)
    check("lit", d, 192, LIGHT_DIR + [0])
    check("lit", d, 208, LIGHT_COLOUR + AMBIENT + THIRD)
    check("lit", d, 256, colour(PART_COLOUR) + [1.0, PART_VALUE, 0, 0, 0])

    d = load(dir, "fog", 144)
    check("fog", d, 0, WVP + WORLD + [1 / HEIGHT_SCALE, 0.0, 1.0, 0.5])

    d = load(dir, "overlay", 80)
    check("overlay", d, 0, WVP + [0.0, 1.0, EXTRA[5], EXTRA[6]])

    d = load(dir, "point", 304)
    dist = [math.dist(p, BOX_CENTRE) for p in POINTS]
    picks, taken = [], set()
    for _ in range(3):
        cands = [i for i in range(6) if i not in taken and dist[i] < 10000]
        best = min(cands, key=lambda i: (dist[i], i)) if cands else 0
        taken.add(best)
        picks.append(best)
    assert picks == [2, 1, 4], picks
    check("point", d, 0, WVP + WORLD + [0.0, 0.5, 1.0, 1.0] + TO_LIGHT + [0] + LIGHT_COLOUR[:3] + [1.0] +
          AMBIENT[:3] + [1.0])
    check("point", d, 192, sum((POINTS[p] + [1.0] for p in picks), []))
    check("point", d, 240, [POINT_RANGES[p] for p in picks] + [1 / HEIGHT_SCALE])
    check("point", d, 256, sum((colour(POINT_COLOURS[p]) + [0] for p in picks), []))

    d = load(dir, "bump", 240)
    eye = inverse(VIEW)[12:15]
    check("bump", d, 0, WVP + INV_WORLD + WORLD + [0.001, 0.5, 0.0, 1.0])
    check("bump", d, 208, normalize(direction(INV_WORLD, TO_LIGHT)) + [0.25] + eye + [0])

    d = load(dir, "reflect", 192)
    check("reflect", d, 0, WVP + mul(VIEW, WORLD) + TO_LIGHT + [0] + LIGHT_COLOUR[:3] + [1.0] + AMBIENT[:3] +
          [1.0, 1.0, 0.0, 5.0, 0.5])

    d = load(dir, "sea", 96)
    check("sea", d, 0, WVP)
    check("sea", d, 64, [0.05 * math.cos(3 * T), -0.05 * math.sin(3 * T), 0.05 * math.sin(3 * T),
                         0.05 * math.cos(3 * T), 0, 0, 0, 0], exact=True)
    if struct.unpack_from("<I", d, 68)[0] != 0x80000000:
        failures.append("sea +68: not -0.0")

    d = load(dir, "skinned", 1552)
    yawed = mul(VIEW, rotation_y(EXTRA[0]))
    yawed[12:15] = [0, 0, 0]
    check("skinned", d, 0, PROJ + mul(VIEW, WORLD) + IDENTITY * 18 + VIEW + inverse(yawed))
    check("skinned", d, 1408, normalize(direction(VIEW, TO_LIGHT)) + [0])
    check("skinned", d, 1424, [POINT_RANGES[2], 0.0, 0.5, 1.0] + LIGHT_COLOUR[:3] + [1.0] + AMBIENT[:3] + [1.0])
    check("skinned", d, 1472, POINTS[2] + [1.0] + LAMP[0] + [1.0] + LAMP[1] + [1.0] + colour(POINT_COLOURS[2]) +
          [0] + LAMP[2] + [0])

    d = load(dir, "shadow", 1312)
    check("shadow", d, 0, mul(PROJ, VIEW) + WORLD + IDENTITY * 18 + [50.0, 0.5, 0.0, 1.0] + normalize(LIGHT_DIR) +
          [0])

    d = load(dir, "rainbow", 160)
    f7 = EXTRA[7]
    check("rainbow", d, 0, WVP + TO_LIGHT + [0] + LIGHT_COLOUR[:3] + [1.0] + AMBIENT[:3] +
          [1.0, 1.0, 0, EXTRA[6], 0.5, f7 - 0.6666, f7, f7 + 0.6666, 2.0, min(max(EXTRA[5], 0), 1), 0, 0, 0])

    d = load(dir, "refraction", 336)
    light = [x * LIGHT_COLOUR[0] for x in normalize(direction(INV_WORLD, [-x for x in LIGHT_DIR]))]
    check("refraction", d, 0, WVP + INV_WORLD + WORLD + [0.5, 0.2, 0.0, 1.0] +
          [RECT[2] * 0.5, RECT[3] * -0.5, RECT[3] * 0.5, 0] + colour(PART_COLOUR) + [1.0] + light + [0] +
          point(INV_WORLD, EXTRA[5:8]) + [EXTRA[8], EXTRA[8] + 4.0, 1.0, 0.25, 0, RECT[0], RECT[1], 0, 0] + EYE +
          [0, 0, 0, 0, EXTRA[9]])

    d = load(dir, "camo", 1472)
    check("camo", d, 0, PROJ + VIEW + WORLD + IDENTITY * 18 + [0.5, 0.6, 0.0, 1.0] +
          [RECT[2] / 2, -RECT[3] / 2, RECT[3] / 2, 0] + LIGHT_COLOUR[:3] + [1.0] + TO_LIGHT + [1.0] + EXTRA[1:5] +
          [EXTRA[4] + 4.0, 1.0, 0.25, 0, RECT[0], RECT[1], 0, 0] + AMBIENT[:3] + [1.0])

    for f in failures:
        print(f)
    if failures:
        sys.exit(1)
    print("12 blocks ok")


main(sys.argv[1])
