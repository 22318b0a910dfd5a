"""Roster curve values and part prices, every step rounded to single
precision. Arguments: base at_mid at_max mid negative; one line per tune
-99..99: "tune value-bits price"."""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def curve(t, m, at_mid, at_max):
    if m == 99:
        return f32(f32(t / 99.0) * at_mid)
    if m == 0:
        return f32(f32(t / 99.0) * at_max)
    if m > t:
        return f32(f32(t / float(m)) * at_mid)
    q = f32(float(t - m) / float(99 - m))
    return f32(f32(q * f32(at_max - at_mid)) + at_mid)


def word(x):
    # Truncation toward zero kept as an unsigned 32-bit value.
    return int(x) % (1 << 32)


base, at_mid, at_max = (f32(float(a)) for a in sys.argv[1:4])
mid, negative = int(sys.argv[4]), int(sys.argv[5])
for tune in range(-99, 100):
    t = abs(tune)
    s = float(negative) if tune < 0 else 1.0
    value = f32(base + f32(curve(t, mid, at_mid, at_max) * s))
    b, m, x = (f32(float(word(v))) for v in (base, at_mid, at_max))
    if mid == 99:
        e = f32(f32(t / 99.0) * m)
    elif mid == 0:
        e = f32(f32(t / 99.0) * x)
    elif mid > t:
        e = f32(f32(t / float(mid)) * m)
    else:
        span = f32(float((word(at_max) - word(at_mid)) % (1 << 32)))
        e = f32(f32(f32(float(t - mid) / float(99 - mid)) * span) + m)
    f = f32(b + f32(s * e))
    price = 0 if f < 0 else int(min(f, 100000000.0))
    print(tune, bits(value), price)
