"""Integer models of the fight tables' conversions, one answer a line.

Lines on standard input:
  T base at_mid at_max mid negative tune      -> fighter_tuned_value
  A fixed                                      -> the world angle of 16.16 radians, unsigned 32 bits
  F float-bits                                 -> 16.16 of a float given by its bits
  W tables... build...                         -> build weight and frame weight (see weights())
"""
import struct
import sys
from fractions import Fraction

INT_MIN, INT_MAX = -2**31, 2**31 - 1


def div_round(n, d):
    q = Fraction(n, d)
    m = abs(q)
    r = int(m) + (1 if m - int(m) >= Fraction(1, 2) else 0)
    return r if q >= 0 else -r


def tuned(base, at_mid, at_max, mid, negative, tune):
    m = abs(tune)
    if mid == 99:
        add = div_round(at_mid * m, 99)
    elif mid == 0:
        add = div_round(at_max * m, 99)
    elif m < mid:
        add = div_round(at_mid * m, mid)
    else:
        add = at_mid + div_round((m - mid) * (at_max - at_mid), 99 - mid)
    if tune < 0:
        add *= negative
    s = base + add
    if s <= 0:
        return 0
    return min(s, INT_MAX)


def angle(f):
    p = f * 683565276
    a = (p + 32768) >> 16 if f >= 0 else -((32768 - p) >> 16)
    return a & 0xFFFFFFFF


def to_fixed(bits):
    f = struct.unpack("<f", struct.pack("<I", bits))[0]
    if f != f:
        return 0
    if f in (float("inf"), float("-inf")):
        return INT_MAX if f > 0 else INT_MIN
    exp = (bits >> 23) & 0xFF
    if exp == 0:
        return 0
    v = Fraction(f) * 65536
    m = abs(v)
    r = int(m) + (1 if m - int(m) >= Fraction(1, 2) else 0)
    r = r if v >= 0 else -r
    return max(INT_MIN, min(INT_MAX, r))


def weights(vals):
    it = iter(vals)
    def curves():
        n = next(it)
        return [tuple(next(it) for _ in range(5)) for _ in range(n)]
    bodies, legs, arms, backs, chips = curves(), curves(), curves(), curves(), curves()
    options = [next(it) for _ in range(next(it))]
    b = [next(it) for _ in range(26)]

    def row(table, i):
        if i == -1 or not table:
            return None
        return table[0] if i < 0 or i >= len(table) else table[i]

    total = 0
    for table, i, t in ((bodies, b[0], b[1]), (legs, b[2], b[3]), (chips, b[4], b[5]), (arms, b[6], b[10]),
                        (arms, b[7], b[11]), (backs, b[8], b[12]), (backs, b[9], b[13])):
        c = row(table, i)
        if c:
            total += tuned(*c, t)
    for i in b[16:26]:
        w = row(options, i)
        if w is not None:
            total += w
    total = (total + 2**31) % 2**32 - 2**31
    body, leg = row(bodies, b[0]), row(legs, b[2])
    frame = 0 if body is None or leg is None else tuned(*body, 0) + tuned(*leg, 0)
    frame = (frame + 2**31) % 2**32 - 2**31
    return "%d %d" % (total, frame)


for line in sys.stdin:
    w = line.split()
    if not w:
        continue
    v = [int(x) for x in w[1:]]
    if w[0] == "T":
        print(tuned(*v))
    elif w[0] == "A":
        print(angle(v[0]))
    elif w[0] == "F":
        print(to_fixed(v[0]))
    elif w[0] == "W":
        print(weights(v))
