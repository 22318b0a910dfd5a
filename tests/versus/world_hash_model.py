#!/usr/bin/env python3
"""Recomputes digest entries of an edited World from plain integers (mod
2^64), and the value counts of the progress folds from the World's own
model. Prints "name hex" lines and "count name n" lines."""
import sys
from pathlib import Path

MASK = (1 << 64) - 1
K = 0x9E3779B97F4A7C15
BASIS = 0xCBF29CE484222325


def fold(h, values):
    for v in values:
        h = ((h ^ (v & MASK)) * K) & MASK
        h ^= h >> 32
    return h


def world_model():
    src = Path(sys.argv[1]).read_text().rsplit("\nmain()", 1)[0]
    env = {"__name__": "model"}
    exec(src, env)
    return env


def main():
    # The edits the C++ test makes to a fresh World.
    print("step %016x" % fold(BASIS, [-3]))
    print("camera %016x" % fold(BASIS, [1, -2, 3, 0xFFFFFFFF, 5]))
    warnings = []
    for i in range(6):
        warnings += [-1 if i == 0 else 9, 1 if i == 1 else 0]
    print("lock_warnings %016x" % fold(BASIS, warnings))
    vs = [0] + [0] * 6 + [0, 0, 0, 0, 1, 0] + [0] * 8
    for seat in range(4):
        vs += [65535 - seat, 0, 0, 0, 0, 0]  # buttons: previous
        vs += [0, seat + 1, 0, 0, 0, 0]      # sticks: now
    print("vs %016x" % fold(BASIS, vs))
    print("rules %016x" % fold(BASIS, [0, 1, 0]))
    m = world_model()
    print("count story %d" % len(m["story"](False)))
    print("count garages %d" % len(m["garages"](False)))
    print("count profile %d" % len(m["profile"]()))
    print("count rumble %d" % len(m["rumble"]()))
    print("count player_buttons %d" % len(m["BUTTONS"]))


main()
