#!/usr/bin/env python3
"""A level curve's value at a tune, as exact fractions.

Each input line is "kind base at_mid at_max mid negative tune", the three
reals as C hex floats (the stored doubles). Each output line is the result's
float32 bits in decimal. Whole curves (kind 1) truncate base, at_mid and
at_max toward zero first. The line is exact; the result is rounded once to
double, then to float32 (struct), and clamped to 0..100,000,000.
"""
import struct
import sys
from fractions import Fraction


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def at(kind, b, m, x, mid, neg, tune):
    if kind == 1:
        b, m, x = (Fraction(int(v)) for v in (b, m, x))
    else:
        b, m, x = Fraction(b), Fraction(m), Fraction(x)
    t = Fraction(abs(tune))
    f = Fraction(1) if tune >= 0 else Fraction(neg)
    if mid == 99:
        a = t / 99 * m
    elif mid == 0:
        a = t / 99 * x
    elif t < mid:
        a = t / mid * m
    else:
        a = m + (t - mid) / (99 - mid) * (x - m)
    v = f32(float(b + f * a))
    if v > 1e8:
        return f32(1e8)
    return 0.0 if v < 0 else v


for line in sys.stdin:
    k, b, m, x, mid, neg, tune = line.split()
    v = at(int(k), float.fromhex(b), float.fromhex(m), float.fromhex(x), int(mid), int(neg), int(tune))
    print(struct.unpack("<I", struct.pack("<f", v))[0])
