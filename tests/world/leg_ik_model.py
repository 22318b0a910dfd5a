#!/usr/bin/python3
"""Float two-bone solver for leg_ik_test.cpp's dump.

  leg_ik_model.py SECTION FILE

Each line: the hip rotation (rows are its axes), the hip point, the target,
thigh, shin, bend, then the fixed-point knee and foot. The solver aims the
hip's x axis at the target within the plane of its own x and y axes, bends
the knee to the +y side (bend 0) or the -y side (bend 1) by the law of
cosines (an impossible triangle folds flat), and must agree within 1/1024.
"""
import math
import sys

ONE = 65536.0
TOL = 1.0 / 1024


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def add(a, b, s=1.0):
    return [x + s * y for x, y in zip(a, b)]


def scale(a, s):
    return [x * s for x in a]


def unit(v):
    n = math.sqrt(dot(v, v))
    return scale(v, 1.0 / n) if n > 0 else None


def law(a, b, c):
    m = 2 * a * b
    cos = 1.0 if m <= 0 else max(-1.0, min(1.0, (a * a + b * b - c * c) / m))
    return cos, math.sqrt(max(0.0, 1 - cos * cos))


def solve(rows, hip, target, a, b, bend):
    d = add(target, hip, -1)
    local = [dot(d, r) for r in rows]
    c = math.sqrt(dot(local, local))
    plane = unit([local[0], local[1], 0.0]) or [1.0, 0.0, 0.0]
    ax = unit(d) or rows[0]
    if c == 0:
        ax = rows[0]
    ay = add(scale(rows[0], -plane[1]), scale(rows[1], plane[0]))
    if c >= a + b:
        knee = add(hip, scale(ax, a))
        return knee, add(hip, scale(ax, a + b))
    ca, sa = law(a, c, b)
    ck, sk = law(a, b, c)
    s = sa if bend == 0 else -sa
    k = -sk if bend == 0 else sk
    hx = add(scale(ax, ca), scale(ay, s))
    hy = add(scale(ax, -s), scale(ay, ca))
    knee = add(hip, scale(hx, a))
    kx = add(scale(hx, -ck), scale(hy, k))
    return knee, add(knee, scale(kx, b))


def main():
    bad = 0
    worst = 0.0
    with open(sys.argv[2]) as f:
        for n, text in enumerate(f, 1):
            v = [int(x) for x in text.split()]
            rows = [[v[3 * r + j] / ONE for j in range(3)] for r in range(3)]
            hip = [x / ONE for x in v[9:12]]
            target = [x / ONE for x in v[12:15]]
            a, b, bend = v[15] / ONE, v[16] / ONE, v[17]
            knee, foot = solve(rows, hip, target, a, b, bend)
            got_knee = [x / ONE for x in v[18:21]]
            got_foot = [x / ONE for x in v[21:24]]
            err = max(max(abs(p - q) for p, q in zip(knee, got_knee)), max(abs(p - q) for p, q in zip(foot, got_foot)))
            worst = max(worst, err)
            if err > TOL:
                bad += 1
                if bad <= 20:
                    print(f"line {n}: knee {got_knee} foot {got_foot}, want {knee} {foot}")
    print(f"worst {worst * 65536:.2f} units")
    sys.exit(1 if bad else 0)


main()
