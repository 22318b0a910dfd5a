"""Re-derives the machine set-up of the hand-made fight in fighter_setup_test
with exact fractions, printing one "field value" line per field."""
from fractions import Fraction as F
from math import isqrt

ONE = 65536


def fx(v):
    return round_away(F(v) * ONE)


def round_away(q):
    q = F(q)
    n = abs(q.numerator) * 2 + q.denominator
    r = n // (2 * q.denominator)
    return r if q >= 0 else -r


def sat(v):
    return max(-2**31, min(2**31 - 1, v))


def mul(a, b):
    return sat(round_away(F(a * b, ONE)))


def mul_div(a, b, c):
    return sat(round_away(F(a * b, c)))


def sqrt_round(n):
    r = isqrt(n)
    return r + 1 if n - r * r > r else r


def curve(base, at_mid=0, at_max=0, mid=99, neg=1):
    return (fx(base), fx(at_mid), fx(at_max), mid, neg)


def tuned_sum(c, t):
    base, at_mid, at_max, mid, neg = c
    m = abs(t)
    if mid == 99:
        r = round_away(F(at_mid * m, 99))
    elif mid == 0:
        r = round_away(F(at_max * m, 99))
    elif m < mid:
        r = round_away(F(at_mid * m, mid))
    else:
        r = at_mid + round_away(F((m - mid) * (at_max - at_mid), 99 - mid))
    return r * (neg if t < 0 else 1) + base


def tuned(c, t):
    v = sat(tuned_sum(c, t))
    return v if v >= 1 else 0


def whole(c, t):
    v = tuned_sum(c, t)
    return 0 if v < 1 else min(v >> 16, 100000000)


def factor(frame, total, cap, t):
    if total == 0:
        return ONE
    q = mul_div(frame, ONE, total)
    s = sqrt_round(q * 65536) if q else 0
    f = mul(s, ONE - mul_div(t, ONE, 990))
    if cap >= total:
        return f
    g = mul_div(cap, ONE, total)
    p = g
    for _ in range(9):
        p = mul(g, p)
    return mul(f, p)


# The fight of fighter_setup_test.cpp.
body_w = curve(100, 10, 30, 33, 1)
leg = dict(speed=curve(200, 20, 60, 33, -1), jump=curve(10), turn=curve(3), weight=curve(90, 9, 18, 33, -1),
           capacity=curve(150), landing=curve(20), knock=curve(5), dodge_g=curve(2.5), dodge_a=curve(1.5),
           slide=fx(0.75))
chip = dict(kind_a=1, range_a=curve(500), rate=300, kind_b=2, range_b=curve(250, 100, 200, 50, -1), time=45,
            lock_hit=curve(30, 3, 9, 33, -1), crit=curve(5, 1, 2, 33, -1), shield=curve(20, 10, 30, 33, 1),
            brk=curve(3))
chip_w = curve(1)
options = [dict(dur=100, crit=fx(2.5), brk=fx(1.25), laser=10, camo=600, recharge=1200, w=fx(3.5)),
           dict(dur=50, crit=0, brk=0, laser=95, camo=0, recharge=0, w=fx(4))]
body_dur, leg_dur = curve(500, 50, 100, 50, -1), curve(300, 30, 60, 33, -1)
body_tune, leg_tune, chip_tune = 10, -5, 3
radius, walk_dist, timing = fx(1.25), fx(2), (1, 0x8000, 0x10000, 0x20000)
pos, seat = (fx(1.5), fx(2), fx(-3)), 0

out = {}
out["leg_class"], out["body_class"], out["leg_kind"], out["radius"] = 3, 2, 5, radius
weight = (tuned(body_w, body_tune) + tuned(leg["weight"], leg_tune) + tuned(chip_w, chip_tune) +
          options[0]["w"] + options[1]["w"])
out["weight"] = weight
t = leg_tune
cap = tuned(leg["capacity"], t)
frame = tuned(body_w, 0) + tuned(leg["weight"], 0)
f_move = factor(frame, weight, cap, t)
f_jump = factor(frame, weight, cap, t)  # the first rows are the build's own here
v = mul(f_move, tuned(leg["speed"], t))
run_kmh = max(0x140000, min(0x7D00000, v))
walk_kmh = max(0xA0000, min(0x3E80000, round_away(F(v, 2))))
jump = max(0x28000, min(0x640000, mul(f_jump, tuned(leg["jump"], t))))
d = max(0x199A, min(0x5A0000, mul(f_move, tuned(leg["turn"], t))))
out["dodge_ground"] = max(0x199A, min(0x1E0000, mul(f_move, tuned(leg["dodge_g"], t))))
out["dodge_air"] = max(0x199A, min(0x1E0000, mul(f_move, tuned(leg["dodge_a"], t))))


def per_step(k):
    return k // 216 + (1 if k % 216 >= 108 else 0)


out["walk"] = mul_div(per_step(walk_kmh), ONE, walk_dist)
out["run"] = per_step(run_kmh)
out["walk_is_rate"], out["run_is_rate"], out["walk_root"] = 1, 0, walk_dist
out["speed_cap"] = mul(out["run"], 0x20000)
out["jump"] = jump
z = ((jump * 3568 + 0x8000) >> 16) << 16
js = 1784 + ((sqrt_round(z) * 26214 + 0x8000) >> 16)
out["jump_speed"] = js
m = (jump * 55050 + 0x8000) >> 16
out["jump_thrust"] = mul(mul_div(m, ONE, js), 1784)
out["jump_speed_half"] = round_away(F(js, 2))
out["turn_rate"] = (d * 763549742 + 0x200000) >> 22
out["landing"], out["knockback_resist"] = tuned(leg["landing"], t), tuned(leg["knock"], t)
root = sqrt_round(leg["slide"] * 65536)
ratio = mul_div(2 * root, ONE, root + ONE)
out["slide_root"], out["slide_ratio"], out["slide_step"] = root, ratio, ((ratio * 13107 + 0x8000) >> 16) // 2
out["clip_timing"] = " ".join(map(str, timing))

dur = max(whole(body_dur, body_tune), 7500) + max(whole(leg_dur, leg_tune), 100) + 150
out["durability"] = dur
u = chip_tune
ra, rb = tuned(chip["range_a"], u), tuned(chip["range_b"], u)
out["lock"] = f"{chip['kind_a']} {chip['kind_b']} {ra} {rb} {chip['rate']} {chip['time']}"
out["crit_chance"] = tuned(chip["crit"], u) + options[0]["crit"]
out["break_resist"] = tuned(chip["brk"], u) + options[0]["brk"]
out["laser_reduction"] = ((min(105, 100) << 16) + 50) // 100
out["shield_chance"] = min(tuned(chip["shield"], u), 0x640000) // 100
out["camo"] = f"0 {600 << 16} {1200 << 16}"
out["lock_hit"] = whole(chip["lock_hit"], u)


def box(kind, rng, table):
    w0, w1, h0, h1 = table[kind]
    f = round_away(F(rng, 999))
    w = (w0 << 16) + sat(((w1 - w0) << 16) * f >> 16)
    h = (h0 << 16) + sat(((h1 - h0) << 16) * f >> 16)
    return f"{round_away(F(w, 320))} {round_away(F(h, 240))}"


A = [(40, 120, 40, 120), (60, 180, 20, 60), (20, 60, 60, 180)]
B = [(70, 160, 70, 160), (135, 210, 45, 70), (45, 70, 135, 210)]
out["lock_box_a"], out["lock_box_b"] = box(1, ra, A), box(2, rb, B)
out["hit"] = f"{pos[0]} {pos[1] + radius} {pos[2]} {mul(radius, 45875)}"
out["facing"] = f"{ONE} 0 0"
out["view"] = f"{pos[0]} {pos[1] + ONE} {pos[2]}"
for k, val in out.items():
    print(k, val)
