#!/usr/bin/env python3
"""Re-derives the expected values of ai_states_test.cpp and
ai_entrant_states_test.cpp from the rules, independently of the C++.
Run it and compare with the tables the tests carry."""
import math


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def below(value, a):
    return (value * a) >> 15


def chance_limit(a, b):
    """Largest table value whose draw passes a chance of a out of b."""
    return max(v for v in range(32768) if below(v, b) <= a)


def stand_mode(r):
    return trunc_div(r * 3, 32767) % 3


print("stand_fire modes:", [(r, stand_mode(r)) for r in (0, 10922, 10923, 21845, 21846, 32767)])
print("combat modes (no behaviour 6):", [(n, 3 if n % 5 == 4 else n % 5) for n in range(10)])
for a in (220, 15, 10, 40):
    print(f"chance({a}, 255) passes up to table value", chance_limit(a, 255))
print("search weights {0, 10}: table value -> move",
      [(v, 0 if below(v, 10) <= 0 else 1) for v in (0, 3276, 3277, 32767)])

# 45 degrees as 16.16 radians, the search sweep's limit.
print("45 degrees:", round(math.pi / 4 * 65536))
# The low spot: the circle around (30.52, -59.59) of radius 39.29.
print("low spot centre", 2000290 / 65536, -3905559 / 65536, "radius", math.sqrt(6631845606168) / 65536)
# Facing thresholds of the crate run and the ram.
print("cos 15:", round(math.cos(math.radians(15)) * 65536), "cos 45:", round(math.cos(math.radians(45)) * 65536))


def rk_timer_after(start, thinks):
    t = start
    for _ in range(thinks):
        v = ((t - 1 + 32768) & 0xFFFF) - 32768
        t = min(max(v, -10000), 20000)
    return t


print("rk_timer from -10000 after 1 think:", rk_timer_after(-10000, 1), "from 30000 (as 16-bit):",
      rk_timer_after(((30000 + 32768) & 0xFFFF) - 32768, 1))


def at_angle(units, degrees):
    a = math.radians(degrees)
    return round(units * math.sin(a) * 65536), round(units * math.cos(a) * 65536)


print("10 units at 20 and 10 degrees (x, z):", at_angle(10, 20), at_angle(10, 10))
print("crate 20 units at 30 degrees (x, z):", at_angle(20, 30))
# |d|^2 >> 32 below 25 means within 5.0: (2, 3 + 30000/65536) is
d = (2 ** 2 + (3 + 30000 / 65536) ** 2) ** 0.5
print("crate at (2, 3.458):", d, "units, angle", math.degrees(math.atan2(2, 3 + 30000 / 65536)))
