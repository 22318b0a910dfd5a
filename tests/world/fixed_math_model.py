#!/usr/bin/python3
"""Model of the fixed-point maths: recomputes every line that
fixed_math_model_test.cpp wrote and exits 1 on the first mismatches.

  fixed_math_model.py SECTION FILE

The tables come from mpmath at 256 bits (floating point only checks that the
rules stay close to the true functions), the square roots from math.isqrt
and every rounding from exact fractions (halves away from zero), so nothing
here shares a step with the C++ code but the rules themselves.
"""
import math
import sys
from fractions import Fraction

import mpmath

mpmath.mp.prec = 256
MIN32, MAX32 = -2**31, 2**31 - 1


def nearest(x):
    """Nearest integer of a Fraction, halves away from zero."""
    n = math.floor(abs(x) + Fraction(1, 2))
    return n if x >= 0 else -n


def clamp32(v):
    return max(MIN32, min(MAX32, v))


def wrap(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) else v


def mp_nearest(v):
    n = int(mpmath.nint(v))
    if abs(v - n) > mpmath.mpf(0.5) - mpmath.mpf(2) ** -100:
        raise SystemExit("table value too close to a half: %s" % v)
    return n


S = [mp_nearest(mpmath.sin(i * mpmath.pi / 2048) * 2**30) for i in range(1025)]
A = [mp_nearest(mpmath.atan(mpmath.mpf(i) / 1024) * 2**32 / (2 * mpmath.pi)) for i in range(1025)]
T = [math.isqrt((j + 1) << 22) + 1 for j in range(1024)]


def sin16(a):
    q = a & 0x3FFFFFFF
    k = q if not a & 0x40000000 else 0x40000000 - q
    i, f = k >> 20, k & 0xFFFFF
    # Interpolation rounds halves up (the difference is never negative).
    v = S[i] if f == 0 else S[i] + math.floor(Fraction(f * (S[i + 1] - S[i]), 2**20) + Fraction(1, 2))
    if a & 0x80000000:
        v = -v
    return nearest(Fraction(v, 2**14))


def cos16(a):
    return sin16((a + 0x40000000) & 0xFFFFFFFF)


def mul(a, b):
    return clamp32(nearest(Fraction(a * b, 2**16)))


def muldiv(a, b, c):
    p = a * b
    if c == 0:
        return MAX32 if p >= 0 else MIN32
    return clamp32(nearest(Fraction(p, c)))


def round_isqrt(n):
    r = math.isqrt(n)
    return r + 1 if n - r * r > r else r


def isqrt_start(n):
    e = 0
    while (n >> e) >= 1024:
        e += 2
    return ((T[n >> e] << (e // 2)) >> 11) + 1


def atan2(dx, dz):
    if dx == 0 and dz == 0:
        return 0
    p, q = abs(dx), abs(dz)
    u = (min(p, q) << 30) // max(p, q)
    i, f = u >> 20, u & 0xFFFFF
    r = A[i] if f == 0 else A[i] + math.floor(Fraction((A[i + 1] - A[i]) * f, 2**20) + Fraction(1, 2))
    t = 2**30 - r if q < p else r
    if wrap(dz, 32) < 0:
        t = -t - 2**31
    if wrap(dx, 32) < 0:
        t = -t
    return t & 0xFFFFFFFF


def sums(terms, scale=2**16, saturate=True):
    v = nearest(Fraction(sum(terms), scale))
    return clamp32(v) if saturate else v


def roty(x, y, z, a):
    s, c = sin16(a), cos16(a)
    return sums([x * c, z * s]), y, sums([x * -s, z * c])


def mat_mul(a, b):
    return [[sums([a[i][k] * b[k][j] for k in range(3)]) for j in range(3)] for i in range(3)]


def euler(x, y, z):
    sa, ca, sb, cb, sc, cc = sin16(x), cos16(x), sin16(y), cos16(y), sin16(z), cos16(z)
    one = 2**16

    def r(*terms):
        return sums(terms, 2**32, saturate=False)

    return [[r(cb * cc * one), r(cb * sc * one), -sb],
            [r(sa * sb * cc - ca * sc * one), r(sa * sb * sc + ca * cc * one), r(sa * cb * one)],
            [r(ca * sb * cc + sa * sc * one), r(ca * sb * sc - sa * cc * one), r(ca * cb * one)]]


def normalize(x, y, z, length):
    s = (x * x + y * y + z * z) % 2**64
    if s == 0:
        return [0, 0, 0]
    k = 0 if s >= 2**61 else (64 - s.bit_length() - 2) // 2
    s <<= 2 * k
    r = round_isqrt(s)
    out = []
    for c in (x, y, z):
        n = wrap((c << k) * length, 64)
        out.append(clamp32(nearest(Fraction(n, r))))
    return out


def reduce_cross(v):
    m = abs(v[0]) | abs(v[1]) | abs(v[2])
    if m < 2**30:
        return v
    n = m.bit_length() - 30  # the top bit lands on bit 29
    return [nearest(Fraction(c, 2**n)) for c in v]


def cross(a, b):
    return [wrap(a[1] * b[2] - a[2] * b[1], 64), wrap(a[2] * b[0] - a[0] * b[2], 64),
            wrap(a[0] * b[1] - a[1] * b[0], 64)]


def basis(e, t, w):
    d = [t[i] - e[i] for i in range(3)]
    f = normalize(*d, 0x10000)
    s = normalize(*reduce_cross(cross(w, d)), 0x10000)
    u = normalize(*reduce_cross(cross(d, s)), 0x10000)
    out = []
    for i in range(3):
        out += [s[i], u[i], f[i]]
    for axis in (s, u, f):
        out.append(wrap(-sums([e[i] * axis[i] for i in range(3)]), 32))
    return out


def check_tables(lines):
    want = {"S": S, "A": A, "T": T}
    for tag, i, v in lines:
        yield want[tag][int(i)] == int(v), "%s[%s]" % (tag, i)


def check_sin(lines):
    for a, s, c in lines:
        a, s, c = int(a), int(s), int(c)
        yield (s, c) == (sin16(a), cos16(a)), "angle %d: (%d, %d) want (%d, %d)" % (a, s, c, sin16(a), cos16(a))
        # The rule itself stays within one unit of the true sine.
        true = math.sin(2 * math.pi * a / 2**32) * 2**16
        yield abs(s - true) <= 1, "angle %d: %d is far from %s" % (a, s, true)


def check_mul(lines):
    for tag, *v in lines:
        v = [int(x) for x in v]
        if tag == "mul":
            yield mul(v[0], v[1]) == v[2], "mul %s" % v
        elif tag == "muldiv":
            yield muldiv(*v[:3]) == v[3], "muldiv %s want %d" % (v, muldiv(*v[:3]))
        elif tag == "a_from_r":
            want = nearest(Fraction(v[0] * 683565276, 2**16)) & 0xFFFFFFFF
            yield want == v[1], "angle of %d radians: %d want %d" % (v[0], v[1], want)
        else:
            want = nearest(Fraction(wrap(v[0], 32) * 105414357, 2**40))
            yield want == v[1], "radians of angle %d: %d want %d" % (v[0], v[1], want)


def check_isqrt(lines):
    for n, rounded, r64, start in lines:
        n, rounded, r64, start = int(n), int(rounded), int(r64), int(start)
        want = round_isqrt(n)
        yield rounded == want and r64 == want, "isqrt %d: %d, %d want %d" % (n, rounded, r64, want)
        if n:
            yield start == isqrt_start(n) and start >= math.isqrt(n), "start of %d: %d" % (n, start)


def check_atan2(lines):
    for dx, dz, a in lines:
        dx, dz, a = int(dx), int(dz), int(a)
        yield atan2(dx, dz) == a, "atan2(%d, %d) = %d want %d" % (dx, dz, a, atan2(dx, dz))
        if (dx or dz) and abs(dx) < 2**31 and abs(dz) < 2**31:
            # Close to the true heading; turning +z by it points at (dx, dz).
            true = math.atan2(dx, dz) * 2**32 / (2 * math.pi)
            yield abs(wrap(a - round(true), 32)) <= 80, "atan2(%d, %d) = %d, true %s" % (dx, dz, a, true)


def check_rotate(lines):
    it = iter(lines)
    for row in it:
        tag, v = row[0], [int(x) for x in row[1:]]
        if tag == "roty":
            want = list(roty(*v[:4]))
            yield want == v[4:], "rotate %s want %s" % (v, want)
        elif tag == "euler":
            got = [int(x) for x in next(it)[1:]]
            want = [x for r in euler(*v) for x in r]
            yield got == want, "euler %s: %s want %s" % (v, got, want)
        else:  # compose: A.M, A.t, B.M, B.t, out.M, out.t
            rows = [v] + [[int(x) for x in next(it)[1:]] for _ in range(5)]
            am, at, bm, bt, om, ot = rows
            a = [am[0:3], am[3:6], am[6:9]]
            b = [bm[0:3], bm[3:6], bm[6:9]]
            want_m = [x for r in mat_mul(a, b) for x in r]
            want_t = [wrap(sums([at[k] * b[k][j] for k in range(3)]) + bt[j], 32) for j in range(3)]
            yield (om, ot) == (want_m, want_t), "compose %s: %s %s want %s %s" % (rows[:4], om, ot, want_m, want_t)


def check_normalize(lines):
    it = iter(lines)
    for row in it:
        v = [int(x) for x in row[1:]]
        if row[0] == "norm":
            want = normalize(*v[:4])
            yield want == v[4:], "normalise %s want %s" % (v, want)
            c = v[:3]
            if any(c) and all(abs(x) < 2**31 for x in c):
                # The result has the requested direction and length up to rounding.
                size = math.sqrt(sum(x * x for x in c))
                ok = all(abs(v[4 + i] - c[i] * v[3] / size) <= 1 + abs(v[3]) * 2**-29
                         for i in range(3) if abs(c[i] * v[3] / size) < 2**31)
                yield ok, "normalise %s is off the true direction" % v
        else:
            got = [int(x) for x in next(it)[1:]]
            want = basis(v[0:3], v[3:6], v[6:9])
            yield got == want, "basis %s: %s want %s" % (v, got, want)


def main():
    section, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    checks = {"tables": check_tables, "sin": check_sin, "mul": check_mul, "isqrt": check_isqrt,
              "atan2": check_atan2, "rotate": check_rotate, "normalize": check_normalize}[section]
    failures = count = 0
    for ok, what in checks(lines):
        count += 1
        if not ok:
            failures += 1
            if failures <= 10:
                print("mismatch:", what)
    print("%s: %d checks, %d mismatches" % (section, count, failures))
    sys.exit(1 if failures or count == 0 else 0)


if __name__ == "__main__":
    main()
