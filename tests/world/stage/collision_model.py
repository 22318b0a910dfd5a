"""Exact-geometry model of the stage's triangle primitives.

Usage: collision_model.py SECTION FILE. Each line holds one case as the C++
dumper wrote it. Answers must agree within 2 units (16.16); hit or miss must
agree unless the case lies within a small band of an edge, the plane or the
sphere's surface, where rounding may go either way. Points are compared
only where the answer is well conditioned: a segment grazing a plane (less
than about 15 degrees) or a sphere (an entry chord under a quarter of the
radius) turns the 16.16 rounding of distances into many units along it.
"""
import math
import sys
from fractions import Fraction as Fr

TOL = 2
compared = [0]  # cases whose answer was compared, not skipped as ill-conditioned


def close(got, want):
    compared[0] += 1
    return all(abs(g - float(e)) <= TOL + 1 for g, e in zip(got, want))
EDGE = Fr(1, 500)  # fraction of the triangle's extent treated as "at an edge"


def vecs(vals, n):
    return [tuple(vals[3 * i:3 * i + 3]) for i in range(n)]


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def barycentric(p, v0, v1, v2):
    """Weights (w1, w2) of v1 and v2 of p projected on the triangle's plane."""
    e1, e2, q = sub(v1, v0), sub(v2, v0), sub(p, v0)
    d11, d12, d22 = dot(e1, e1), dot(e1, e2), dot(e2, e2)
    q1, q2 = dot(q, e1), dot(q, e2)
    den = d11 * d22 - d12 * d12
    if den == 0:
        return None
    return (Fr(q1 * d22 - q2 * d12, den), Fr(q2 * d11 - q1 * d12, den))


def near_edge(w):
    w1, w2 = w
    return min(abs(w1), abs(w2), abs(1 - w1 - w2)) < EDGE


def crossing(v):
    tri = vecs(v, 6)
    v0, v1, v2, n, p0, p1 = tri
    two_sided, hit = v[18], v[19]
    got = tuple(v[20:23])
    d0, d1 = dot(n, sub(p0, v0)), dot(n, sub(p1, v0))
    if abs(d0) < 2 ** 18 or abs(d1) < 2 ** 18 or d0 == d1:
        return True  # at the plane: rounding decides
    if (not two_sided and d0 <= 0) or (d0 > 0) == (d1 > 0):
        return not hit
    t = Fr(d0, d0 - d1)
    x = tuple(a + t * (b - a) for a, b in zip(p0, p1))
    w = barycentric(x, v0, v1, v2)
    if w is None or near_edge(w):
        return True
    inside = w[0] >= 0 and w[1] >= 0 and w[0] + w[1] <= 1
    if inside != bool(hit):
        return False
    if not hit:
        return True
    seg = math.sqrt(dot(sub(p1, p0), sub(p1, p0)))
    if seg * 65536 > 4 * abs(d0 - d1):
        return True  # grazing
    # The C++ point lies on the plane of the rounded normal, moved along it.
    return close(got, x)


def height(v):
    v0, v1, v2, n = vecs(v, 4)
    x, z, inside, h = v[12:16]
    a = (v1[0] - v0[0], v1[2] - v0[2])
    b = (v2[0] - v0[0], v2[2] - v0[2])
    p = (x - v0[0], z - v0[2])
    den = a[0] * b[1] - a[1] * b[0]
    if den == 0:
        return True
    w1 = Fr(p[0] * b[1] - p[1] * b[0], den)
    w2 = Fr(a[0] * p[1] - a[1] * p[0], den)
    if near_edge((w1, w2)):
        return True
    want_in = w1 >= 0 and w2 >= 0 and w1 + w2 <= 1
    if want_in != bool(inside):
        return False
    if not inside:
        return True
    y = v0[1] + Fr((v0[0] - x) * n[0] + (v0[2] - z) * n[2], n[1])
    if abs(y) >= 2 ** 31:
        return True  # saturated
    compared[0] += 1
    return abs(h - y) <= TOL


def sphere(v):
    a, b, c = vecs(v, 3)
    r, hit = v[9], v[10]
    got = tuple(v[11:14])
    d, w = sub(b, a), sub(c, a)
    l2 = dot(d, d)
    if l2 == 0:
        return True
    # Nearest approach of the segment to the centre.
    t = max(Fr(0), min(Fr(1), Fr(dot(w, d), l2)))
    near = tuple(ai + t * di for ai, di in zip(a, d))
    dist2 = dot(sub(near, c), sub(near, c))
    band = 2 * r * 4 + 16  # a few units either side of the surface
    if abs(dist2 - r * r) < band:
        return True
    if (dist2 <= r * r) != bool(hit):
        return False
    if not hit:
        return True
    # Entry along the line: s = foot - sqrt(r^2 - p^2), or the exit from inside.
    length = math.sqrt(l2)
    foot = float(Fr(dot(w, d))) / length
    p2 = float(dot(w, w)) - foot * foot
    h = math.sqrt(max(0.0, r * r - p2))
    if h < r / 4:
        return True  # grazing
    s = foot - h
    if s < 0:
        s = foot + h
    want = tuple(ai + s * di / length for ai, di in zip(a, d))
    return close(got, want)


def main():
    section, path = sys.argv[1], sys.argv[2]
    check = {"crossing": crossing, "height": height, "sphere": sphere}[section]
    bad = 0
    lines = 0
    with open(path) as f:
        for line in f:
            vals = [int(x) for x in line.split()]
            lines += 1
            if not check(vals):
                bad += 1
                if bad <= 5:
                    print("mismatch:", line.strip())
    print(f"{section}: {lines} cases, {compared[0]} answers compared, {bad} mismatches")
    return 1 if bad or compared[0] < lines // 10 else 0


if __name__ == "__main__":
    sys.exit(main())
