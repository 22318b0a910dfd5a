#!/usr/bin/python3
"""Expected values of the AI's targeting, evasion, firing and camouflage
arithmetic, worked out from the rules with Python's exact integers (C
truncating division and halves-away rounding written out). Its output is
the tables in ai_targeting_test.cpp and ai_weapons_test.cpp.

  python3 ai_aim_values.py
"""


def cdiv(a, b):
    """C division: truncates toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def away(n, d):
    """n / d rounded to nearest, halves away from zero (d > 0)."""
    q = (abs(n) * 2 + d) // (2 * d)
    return q if n >= 0 else -q


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def s32(v):
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


def sat32(v):
    return max(-2**31, min(2**31 - 1, v))


def last_pass(a, b):
    """The largest table value for which chance (a, b) holds: below (b) is
    value * b >> 15 and must not exceed a."""
    return ((a + 1) * 32768 - 1) // b


def main():
    print("# memory stamp (L+127)^3/100000, then the think's decrement")
    for L in (0, 99, -99, 50):
        print(f"L {L}: stamp {s16(cdiv(s32((L + 127) ** 3), 100000))}")
    print("# hit-back memory (16-bit 30 L) / 10 + 60")
    for L in (0, 50, 99, -99):
        print(f"L {L}: {s16(cdiv(s16(30 * L), 10) + 60)}")
    print("# missile chance Y for a gap E (16.16) and level L")
    for E, L in ((10 << 16, 50), (10 << 16, 1), (3 << 16, 1), (1 << 16, 1)):
        W = away(E, 5)
        Y = sat32(cdiv(W * (L << 17), 65536)) >> 16
        print(f"E {E} L {L}: Y {Y} last pass {last_pass(Y, 255) if Y > 0 else None}")
    print("# beam chance k for a range o (16.16) and level L")
    for o, L in ((12 << 16, 0), (12 << 16, 40), (30 << 16, 0)):
        w = away(o, 30)
        A = s32((w * 0x3C0000) >> 16)
        k = s32(A + L * 65536) >> 16
        print(f"o {o} L {L}: k {k} last pass {last_pass(k, 255) if k > 0 else None}")
    print("# chance thresholds (a, b): the last passing value")
    for a, b in ((1, 99), (16, 99), (31, 99), (40, 99), (127, 255), (245, 255), (10, 255), (100, 255), (60, 255),
                 (200, 255), (40, 255), (92, 256), (138, 256), (46, 256), (69, 256), (147, 256), (220, 256),
                 (64, 256)):
        print(f"({a}, {b}): {last_pass(a, b)}")
    print("# firing chance o per 256")
    for L in (0, 99):
        fc = s16(cdiv(256 * L + 11520, 125))
        for back_off in (False, True):
            for behind in (False, True):
                p = 4 * fc
                if back_off:
                    p >>= 1
                o = cdiv(p + ((p >> 1) if behind else 0), 4)
                print(f"L {L} back_off {back_off} behind {behind}: o {o}")
    print("# camouflage hold: (r + 327670) * share against whole units m")
    for r, share, m in ((0, 32768, 600), (32767, 32768, 600), (32767, 65536, 600)):
        t = (r + 327670) * share
        hold = m if t > 0x4FFF5FFFF else t * m // 0x4FFF60000
        print(f"r {r} share {share} m {m}: hold {s16(hold)}")
    print("# spread (a, 2) of a draw r")
    for a, r in ((26, 0), (26, 32767), (26, 5000), (30, 0), (30, 16384), (30, 32767), (190, 5000)):
        m = (r * 2 + 327670) * abs(a)
        q = m // 327670
        print(f"spread ({a}, 2) r {r}: {q if a >= 0 else -q}")


main()
