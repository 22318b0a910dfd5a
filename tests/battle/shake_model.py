"""Integer model of the HUD's shake offset for the shake-offset test, written
from the description of the fixed-point normalise, the look-at basis and the
projection, with Python integers (math.isqrt builds the start table) and
numpy's float32 for the final single-precision steps.

Arguments: eye, target, up, shake offset and focus point (three 16.16
integers each), then the factor. Prints the offset's x and y."""
import math
import sys

import numpy as np

TABLE = [math.isqrt((n + 1) * 2048 * 2048) + 1 for n in range(1024)]
M64 = (1 << 64) - 1


def s64(v):
    v &= M64
    return v - (1 << 64) if v >> 63 else v


def clamp32(v):
    return max(-(1 << 31), min((1 << 31) - 1, v))


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >> 31 else v


def isqrt64(s):
    b = s.bit_length() - 1
    sh = ((b - 8) & ~1) if s >= 1024 else 0
    r = ((TABLE[s >> sh] << (sh // 2)) >> 11) + 1
    while True:
        n = (s // r + r) >> 1
        if n >= r:
            break
        r = n
    if s - r * r > r:
        r += 1
    return r


def normalize(v, length):
    s = sum(c * c for c in v) & M64
    if s == 0:
        return [0, 0, 0]
    z0 = 64 - s.bit_length()
    k = 0 if s >= 1 << 61 else (z0 - 2) // 2
    r = isqrt64(s << (2 * k))
    out = []
    for c in v:
        n = s64((c << k) * length)
        q = abs(n) // r
        m = abs(n) - q * r
        if m >= r - m:
            q += 1
        out.append(clamp32(q if n >= 0 else -q))
    return out


def cross(a, b):
    return [s64(a[1] * b[2] - a[2] * b[1]), s64(a[2] * b[0] - a[0] * b[2]), s64(a[0] * b[1] - a[1] * b[0])]


def scale_down(v):
    m = abs(v[0]) | abs(v[1]) | abs(v[2])
    if m < 1 << 30:
        return v
    z0 = 64 - m.bit_length()
    n, h = 34 - z0, 1 << (33 - z0)
    return [(c + h) >> n if c >= 0 else -((h - c) >> n) for c in v]


def round16(v):
    return clamp32((v + 0x8000) >> 16 if v >= 0 else -((0x8000 - v) >> 16))


def basis(eye, target, up):
    d = [t - e for t, e in zip(target, eye)]
    f = normalize(d, 0x10000)
    s = normalize(scale_down(cross(up, d)), 0x10000)
    u = normalize(scale_down(cross(d, s)), 0x10000)
    t = [wrap32(-round16(sum(e * a for e, a in zip(eye, axis)))) for axis in (s, u, f)]
    return [s[0], u[0], f[0], s[1], u[1], f[1], s[2], u[2], f[2]] + t


def project(b, p):
    return [wrap32(round16(b[c] * p[0] + b[3 + c] * p[1] + b[6 + c] * p[2]) + b[9 + c]) for c in range(3)]


def main():
    n = [int(a) for a in sys.argv[1:16]]
    factor = np.float32(float(sys.argv[16]))
    eye, target, up, shake, focus = n[0:3], n[3:6], n[6:9], n[9:12], n[12:15]
    f32 = np.float32
    weight = f32(1) if factor < 0 else f32(1) - min(f32(1), factor)
    steady = [wrap32(t - s) for t, s in zip(target, shake)]
    p1 = project(basis(eye, target, up), focus)
    p2 = project(basis(eye, steady, [0, 0x10000, 0]), focus)
    if weight <= 0 or p1[2] < 6555 or p2[2] < 6555:
        print("0 0")
        return
    k = f32(2.0 ** -16)
    x1, y1, z1 = (f32(c) * k for c in p1)
    x2, y2, z2 = (f32(c) * k for c in p2)
    x = weight * ((x2 / z2 - x1 / z1) * f32(1.5946807))
    y = weight * ((y2 / z2 - y1 / z1) * f32(2.0503037))
    print(repr(float(x)), repr(float(y)))


main()
