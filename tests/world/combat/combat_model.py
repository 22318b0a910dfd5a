#!/usr/bin/env python3
"""Re-derives the hand-worked values of the weapon, shot, hit and lock-on
tests from the firing, flight, damage and reticle rules, in integers (16.16
fixed point, rounding halves away from zero, 32-bit saturation), and checks
them against the literals the C++ tests hold. Each check names the test file
and reads its inputs and expected values out of the source, so a test whose
numbers drift from the rules, or that no longer holds the table read here,
fails this one.

  combat_model.py SOURCE_DIR
"""
import math
import re
import sys

K1 = 65536
INT32_MIN, INT32_MAX = -(1 << 31), (1 << 31) - 1


def sat32(v):
    return max(INT32_MIN, min(INT32_MAX, v))


def round_div(n, d):
    """n / d to nearest, halves away from zero."""
    q, r = divmod(abs(n), abs(d))
    if 2 * r >= abs(d):
        q += 1
    return q if (n < 0) == (d < 0) else -q


def sim_mul(a, b):
    return sat32(round_div(a * b, K1))


def isqrt_round(n):
    r = math.isqrt(n)
    return r + 1 if n - r * r > r else r


# ---- the rules ----


def reload_after(refire):
    """The next odd number above the refire time."""
    return (refire + 1) | 1


def degrees_to_angle(deg_16_16):
    """d · 763,549,742 shifted right by 22, rounded, as a 32-bit angle."""
    return round_div(deg_16_16 * 763549742, 1 << 22) & 0xFFFFFFFF


def volley(shots, ammo_whole, behavior):
    """(shots out, draws, ammo left) of one volley of a straight gun: a
    launch draws one value, each later shot's spread two more."""
    out = shots if behavior == 2 else min(shots, ammo_whole)
    draws = out + 2 * (out - 1)
    left = ammo_whole - (1 if behavior == 2 and out else out)
    return out, draws, left * K1


def straight_moves(rate, top, steps):
    """The z moves of a kind-1 shot along +z launched at speed 0."""
    moves, speed = [], 0
    for _ in range(steps):
        new = min(speed + rate, top)
        gain = min(max(new - speed, 0), rate)
        moves.append(sim_mul(K1, gain // 2) + sim_mul(K1, new))
        speed = new
    return moves


def ballistic(vel_y):
    """(new vel.y, y move) of a kind-2 shot's first step."""
    v = vel_y - 892
    return v, v - 446


def weapon_damage(a, behavior, dir_, facing, crit, shield, laser, immune):
    """(damage, draws, chatter) of one hit with every draw 0."""
    if immune > 0:
        return 0, 0, 0
    chatter = 0
    if any(dir_):
        d = sat32(sum(sim_mul(x, y) for x, y in zip(dir_, facing)))
        ld = isqrt_round(sum(x * x for x in dir_))
        lf = isqrt_round(sum(x * x for x in facing))
        p = sat32((lf * ld + 0x8000) >> 16)
        behind = d >= 0 if p == 0 else round_div(d * 65536, p) > 46341
        if behind:
            a *= 3
            chatter |= 0x80
    if behavior == 5:
        a -= (laser * a) >> 16
    if a < 1:
        return 0, 0, chatter
    draws, r = 1, 0
    if r < shield:
        return 0, draws, chatter | 0x400
    draws += 1
    if r < crit:
        chatter |= 0x20000
        a *= 2
    return a, draws, chatter


def reticle_speed(rate):
    k = sat32(round_div(rate * 65536, 999))
    return sat32(sim_mul(k, 5243) + 1311)


def reticle_dx(rate, target_x, start_dx):
    """reticle_dx after one step along x, the aim point at 0."""
    speed = reticle_speed(rate)
    d = abs(target_x - start_dx)
    if d < speed or d == 0:
        return target_x
    return start_dx + round_div((target_x - start_dx) * speed, d)


# ---- reading the tests ----


def fixed(expr):
    """A 16.16 literal of the tests: integers and k1 with + - * /."""
    if not re.fullmatch(r"[0-9k1 +*/()-]+", expr):
        raise ValueError("not a fixed literal: " + expr)
    return int(eval(expr.replace("k1", str(K1)).replace("/", "//"), {"__builtins__": {}}))


class Checks:
    def __init__(self, root):
        self.root = root
        self.passed = self.failed = 0

    def source(self, name):
        with open(f"{self.root}/tests/world/combat/{name}") as f:
            return f.read()

    def find(self, text, pattern, what):
        m = re.search(pattern, text, re.S)
        if not m:
            raise LookupError(f"{what}: the test no longer holds {pattern!r}")
        return m

    def expect(self, what, got_in_test, derived):
        if got_in_test == derived:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL {what}: the test expects {got_in_test}, the rules give {derived}")


def check_weapons(c):
    t = c.source("weapons_test.cpp")
    pairs = c.find(t, r"for \(auto \[refire, reload\] : \{(.*?)\}\)", "reload")
    for refire, reload in re.findall(r"\{(\d+), (\d+)\}", pairs.group(1)):
        c.expect(f"reload after refire {refire}", int(reload), reload_after(int(refire)))
    deg = c.find(t, r"WeaponRow gun_row\(.*?r\.spread_deg = (\d+);", "spread degrees")
    angle = c.find(t, r"EXPECT_EQ\(s4\.spread, static_cast<Angle>\((\d+)\)\)", "spread angle")
    c.expect("spread of 4 degrees", int(angle.group(1)), degrees_to_angle(int(deg.group(1)) << 16))
    body = c.find(t, r"TEST\(WeaponSlots, VolleyFiresEveryShot.*?const Case cases\[\] = \{(.*?)\};", "volley")
    for ammo, out, random_after, ammo_after in re.findall(r"\{(\d+), (\d+), (\d+), (\d+)\}", body.group(1)):
        shots, draws, left = volley(3, int(ammo), 0)
        c.expect(f"volley of 3 at {ammo}.0: shots, draws, ammo", (int(out), int(random_after), int(ammo_after)),
                 (shots, draws, left))
    once = c.find(t, r"TEST\(WeaponSlots, BehaviourTwoPaysOnce.*?gun_row\(2, (\d+), (\d+)\).*?"
                  r"EXPECT_EQ\(f\.live_shots\(\), (\d+)\);\s*EXPECT_EQ\(f\.slot\(0\)\.ammo, (\d+) \* k1\);", "volley once")
    shots, _, left = volley(int(once.group(1)), int(once.group(2)), 2)
    c.expect("behaviour 2 volley: shots, ammo", (int(once.group(3)), int(once.group(4)) * K1), (shots, left))
    moves = c.find(t, r"StraightShotAccelerates.*?m\.beam_rate = ([^;]+);\s*m\.beam_length = ([^;]+);.*?"
                   r"const Fixed moves\[\] = \{(.*?)\};", "straight moves")
    wanted = [fixed(m.strip()) for m in moves.group(3).split(",")]
    c.expect("kind 1 moves", wanted, straight_moves(fixed(moves.group(1)), fixed(moves.group(2)), len(wanted)))
    drop = c.find(t, r"BallisticShotDrops.*?s\.vel = \{0, 0, k1\};.*?EXPECT_EQ\(s\.pos\.y, (-?\d+)\);.*?"
                  r"EXPECT_EQ\(s\.vel\.y, (-?\d+)\);", "ballistic drop")
    vel, move = ballistic(0)
    c.expect("kind 2 first step: y, vel.y", (int(drop.group(1)), int(drop.group(2))), (move, vel))


def check_hits(c):
    t = c.source("hits_test.cpp")
    base = int(c.find(t, r"f\.combat\.weapons\[k\]\.damage = (\d+);", "base damage").group(1))
    facing = c.find(t, r"f\.combat\.facing = \{([^}]*)\};", "facing").group(1)
    facing = [fixed(x.strip()) for x in facing.split(",")]
    body = c.find(t, r"TEST\(WeaponDamage, BackCriticalBeamAndImmunity.*?const Case cases\[\] = \{(.*?)\n  \};", "hits")
    mounts = {0: 0, 1: 5, 2: 6, 3: 0}  # gun, beam, melee, gun
    row = re.compile(r'\{"([^"]*)", (\d), \{([^}]*)\}, ([^,]+), ([^,]+), ([^,]+), ([^,]+), (\d+), (\d+), (0x[0-9a-f]+|\d+)\}')
    rows = row.findall(body.group(1))
    if not rows:
        raise LookupError("hits: no case rows")
    for what, mount, dir_, crit, shield, laser, immune, damage, draws, chatter in rows:
        d = [fixed(x.strip()) for x in dir_.split(",")]
        got = weapon_damage(base, mounts[int(mount)], d, facing, fixed(crit), fixed(shield), fixed(laser), fixed(immune))
        c.expect(f"hit '{what}': damage, draws, chatter", (int(damage), int(draws), int(chatter, 0)), got)


def check_lock_on(c):
    t = c.source("lock_on_test.cpp")
    target_x = int(c.find(t, r"l\.hud\(\)\.sight\[1\]\.screen_x = (\d+);", "target screen x").group(1))
    body = c.find(t, r"TEST\(LockOn, ReticleGlides.*?const Case cases\[\] = \{(.*?)\};", "reticle")
    for rate, target, start, after in re.findall(r"\{(-?\d+), (-?\d+), (-?\d+), (-?\d+)\}", body.group(1)):
        tx = target_x if int(target) >= 0 else 0
        c.expect(f"reticle at rate {rate}, target {target}, from {start}", int(after),
                 reticle_dx(int(rate), tx, int(start)))
    # The chip's two ends of the speed, as the fixture rows name them.
    for rate, speed in ((0, 1311), (999, 6554)):
        c.expect(f"reticle speed at rate {rate}", speed, reticle_speed(rate))


def main():
    c = Checks(sys.argv[1])
    try:
        for check in (check_weapons, check_hits, check_lock_on):
            check(c)
    except (LookupError, ValueError, OSError) as e:
        print(f"combat_model: {e}")
        return 1
    print(f"{c.passed} passed, {c.failed} failed")
    return 0 if c.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
