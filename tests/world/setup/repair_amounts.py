#!/usr/bin/env python3
"""Repair amounts as the fight result reckons them, in IEEE single precision:
truncate(f32(f32(tuned) * f32(0.01)) + f32(f32(base) * f32(0.2))), each step
rounded to float32 through struct. Prints the table fight_result_test.cpp
holds: tuned price, price at tune 0, amount, and the double-precision amount
for contrast."""
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def repair(tuned, base):
    return int(f32(f32(f32(tuned) * f32(0.01)) + f32(f32(base) * f32(0.2))))


for tuned, base in [(624219, 624219), (100000, 1000), (8000, 8000)]:
    print(f"{tuned} {base} {repair(tuned, base)} double {int(tuned * 0.01 + base * 0.2)}")
