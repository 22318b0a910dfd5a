# Single-precision arithmetic for the framework's reference models: every
# result is rounded to float32 as the C++ code rounds it (one rounding per
# operation; doubles hold every float32 sum, product and quotient exactly
# enough for that rounding to be the float one).
import math
import struct


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def div(a, b):
    if b == 0:
        return math.nan if a == 0 or a != a else math.copysign(math.inf, a) * math.copysign(1, b)
    return f32(a / b)


def fmin(a, b):  # std::min(a, b)
    return b if b < a else a


def fmax(a, b):  # std::max(a, b)
    return b if a < b else a


def clamp(v, lo, hi):  # std::clamp
    return lo if v < lo else (hi if hi < v else v)


def roundf(v):  # halves away from zero
    return math.copysign(math.floor(abs(v) + 0.5), v)


def read(text):  # a float32 from decimal or hex text
    return f32(float.fromhex(text) if "0x" in text.lower() else float(text))


def show(v):
    return float.hex(f32(v)) if v == v else "nan"
