#!/usr/bin/python3
"""Checks rotation_blend_test.cpp's dump against scipy.

  rotation_model.py SECTION FILE

Lines "m" hold a rotation matrix (row-vector convention, so the transpose of
scipy's), its quaternion and the matrix back; lines "s" hold a, b, t and the
blend. Quaternions match scipy's up to sign within 2 units of 2^-16.
"""
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

ONE = 65536.0
TOL = 2


def close(q, ref):
    q = np.asarray(q, dtype=float)
    ref = np.asarray(ref, dtype=float) * ONE
    return min(np.max(np.abs(q - ref)), np.max(np.abs(q + ref))) <= TOL


def main():
    bad = 0
    with open(sys.argv[2]) as f:
        for n, text in enumerate(f, 1):
            w = text.split()
            v = [int(x) for x in w[1:]]
            if w[0] == "m":
                m = np.array(v[0:9], dtype=float).reshape(3, 3) / ONE
                q = v[9:13]
                back = np.array(v[13:22], dtype=float)
                ref = Rotation.from_matrix(m.T).as_quat()
                if not close(q, ref) or np.max(np.abs(back - m.reshape(9) * ONE)) > 2 * TOL:
                    bad += 1
                    print(f"line {n}: quaternion {q} matrix back {back} want {ref * ONE}")
            elif w[0] == "s":
                a, b, t, q = v[0:4], v[4:8], v[8] / ONE, v[9:13]
                pair = Rotation.from_quat(np.array([a, b], dtype=float))
                ref = Slerp([0.0, 1.0], pair)([t]).as_quat()[0]
                if not close(q, ref):
                    bad += 1
                    print(f"line {n}: slerp {a} {b} t {t}: {q} want {ref * ONE}")
            if bad > 20:
                break
    sys.exit(1 if bad else 0)


main()
