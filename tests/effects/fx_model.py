"""Checks the effects' dumps (effects_table_test.cpp, fx_geometry_test.cpp)
against numpy and scipy.

Floats travel as the integers of their bits. Sections:
  curve     "f keys x y": a curve (x:y bits, comma-separated, ending with the
            closing key of x -1) read at growing x equals numpy's interp
            inside the keys and holds the last value after them; "k keys x v":
            a colour key list in float32 arithmetic, truncated.
  random    "b state lo hi next value" and "f state scale next value": the C
            runtime's LCG and the float32 forms of the draws.
  rotation  "g ax ay az g4 x y z": gravity (0, -1, 0) turned about x, y, then
            z, times g4 / 900; "r ax ay az angle m0..m8": the rotation about
            an axis, column-major, against Rotation.from_rotvec.
  trail     "push j w": the half width of segment j of a length-4 trail
            after `push` pushes of head width 0.5 and tail width 0, by the
            trail ramp in float32 (segments below 28 hidden).
  ramp      "length count fade hw tw ha ta j w0 w1 a0 a1 rgb": segment j of a
            trail ribbon as rebuilt (half widths at its two ends, their alpha
            bytes, the colour byte) for head and tail widths and alphas, the
            pushes so far, the shown length and the fade, by the whole ramp
            in float32: hidden segments below 32 - length, the last pushed
            segment narrowing to nothing, nothing past it.
  shot      "alpha a0..a15 b0..b15 m0..m15": a shot matrix drawn between two
            snapshots is a + (b - a) x alpha in rows x, y and z, w kept.
Exit 0 when every line matches.
"""
import struct
import sys

import numpy as np
from scipy.spatial.transform import Rotation

f32 = np.float32


def fl(bits):
    return struct.unpack("<f", struct.pack("<I", int(bits)))[0]


def keys_of(text):
    out = []
    for pair in text.strip(",").split(","):
        a, b = pair.split(":")
        out.append((a, b))
    return out


def check_curve(parts):
    kind = parts[0]
    if kind == "f":
        pts = [(fl(a), fl(b)) for a, b in keys_of(parts[1])]
        body = [p for p in pts if p[0] >= 0]
        x, y = fl(parts[2]), fl(parts[3])
        xs = [p[0] for p in body]
        ys = [p[1] for p in body]
        want = ys[-1] if x > xs[-1] else float(np.interp(x, xs, ys))
        return abs(want - y) <= 1e-5 * max(1.0, abs(want))
    keys = [(float(a), int(b)) for a, b in keys_of(parts[1])]
    x, v = fl(parts[2]), int(parts[3])
    (t0, k0), (t1, k1) = keys[0], keys[1]
    if x <= t0:
        want = k0
    elif x > t1:
        want = k1
    else:
        want = k0 + int((f32(x) - f32(t0)) * f32(k1 - k0) / (f32(t1) - f32(t0)))
    return want == v


def lcg(state):
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return state, (state >> 16) & 0x7FFF


def check_random(parts):
    state, value = lcg(int(parts[1]))
    if parts[0] == "b":
        lo, hi = f32(fl(parts[2])), f32(fl(parts[3]))
        v = lo + (hi - lo) * (f32(value) * f32(3.0518509e-5))
        v = hi if v > hi else (lo if v < lo else v)
        return int(parts[4]) == state and fl(parts[5]) == float(v)
    scale = f32(fl(parts[2]))
    v = f32(value) * f32(2.0 ** -15) * scale
    return int(parts[3]) == state and fl(parts[4]) == float(v)


def check_rotation(parts):
    if parts[0] == "g":
        ax, ay, az, g4, x, y, z = (fl(p) for p in parts[1:8])
        want = Rotation.from_euler("xyz", [ax, ay, az]).apply([0.0, -1.0, 0.0]) * g4 / 900.0
        return np.allclose(want, [x, y, z], atol=1e-6)
    ax, ay, az, angle = (fl(p) for p in parts[1:5])
    m = np.array([fl(p) for p in parts[5:14]]).reshape(3, 3).T  # columns written
    axis = np.array([ax, ay, az])
    axis = axis / np.linalg.norm(axis)
    want = Rotation.from_rotvec(axis * angle).as_matrix()
    return np.allclose(want, m, atol=2e-6)


def check_trail(parts):
    push, j, got = int(parts[0]), int(parts[1]), fl(parts[2])
    n = f32(push)
    dw = (f32(0.5) - f32(0.0) * n / f32(33)) / n
    want = f32(0.5) - dw * f32(j) if j <= push - 1 else f32(0)
    return got == want


def check_ramp(parts):
    length, count, fade = int(parts[0]), int(parts[1]), int(parts[2])
    hw, tw, ha, ta = (f32(fl(x)) for x in parts[3:7])
    j = int(parts[7])
    w0, w1 = f32(fl(parts[8])), f32(fl(parts[9]))
    a0, a1, rgb = int(parts[10]), int(parts[11]), int(parts[12])
    n = f32(count) if count > 0 else f32(1)
    tail = f32(f32(tw * f32(count)) / f32(33))
    fade_k = f32(f32(30 - fade) / f32(30))
    da = f32(f32(ha - ta) / n)
    dw = f32(f32(hw - tail) / n)

    def width(k):
        return f32(hw - f32(dw * f32(k)))

    def alpha(k):
        return int(f32(fade_k * f32(ha - f32(da * f32(k))))) & 0xFF

    if j < 32 - length:
        want = (f32(0), f32(0), 0, 0, 0)
    elif j < count - 1:
        want = (width(j), width(j + 1), alpha(j), alpha(j + 1), 255)
    elif j == count - 1:
        want = (width(j), f32(0), alpha(j), 0, 255)
    else:
        want = (f32(0), f32(0), 0, 0, 255)
    return (w0, w1, a0, a1, rgb) == (abs(want[0]), abs(want[1]), want[2], want[3], want[4])


def check_shot(parts):
    alpha = fl(parts[0])
    a = [fl(x) for x in parts[1:17]]
    b = [fl(x) for x in parts[17:33]]
    m = [fl(x) for x in parts[33:49]]
    for k in range(16):
        want = b[k] if k % 4 == 3 else f32(a[k] + (b[k] - a[k]) * alpha)
        if abs(float(m[k]) - float(want)) > 1e-6:
            return False
    return True


def main():
    section, path = sys.argv[1], sys.argv[2]
    check = {
        "curve": check_curve,
        "random": check_random,
        "rotation": check_rotation,
        "trail": check_trail,
        "ramp": check_ramp,
        "shot": check_shot,
    }[section]
    bad = 0
    lines = 0
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            lines += 1
            if not check(parts):
                bad += 1
                if bad <= 10:
                    print("mismatch:", line.strip())
    print(f"{section}: {lines} lines, {bad} mismatches")
    return 1 if bad or not lines else 0


if __name__ == "__main__":
    sys.exit(main())
