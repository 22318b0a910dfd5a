"""Independent models of the story's level curves and line-up draw.

Reads the dump story_model_test writes and exits non-zero on the first
line whose C++ result differs from the model's.
"""
import math
import struct
import sys

CAP = 100000000


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


def to_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def curve_value(base, at_mid, at_max, mid, negative, level):
    l = f32(abs(level))
    if mid == 99:
        d = f32(f32(l / 99.0) * at_mid)
    elif mid == 0:
        d = f32(f32(l / 99.0) * at_max)
    elif l < mid:
        d = f32(f32(l / f32(mid)) * at_mid)
    else:
        span = f32(at_max - at_mid)
        d = f32(f32(f32(span * f32(l - mid)) / f32(99 - mid)) + at_mid)
    if level >= 0:
        return f32(base + d)
    return f32(base + f32(f32(negative) * d))


def word(x):
    """A curve value truncated toward zero, kept as unsigned 32 bits."""
    if math.isnan(x):
        return 0
    v = int(x)
    v = max(-(1 << 63), min((1 << 63) - 1, v))
    return v & 0xFFFFFFFF


def curve_amount(base, at_mid, at_max, mid, negative, level):
    b, m, x = word(base), word(at_mid), word(at_max)
    t8 = ((level & 0xFF) ^ 0x80) - 0x80
    ti = abs(t8)
    t = f32(ti)
    mf = f32(m)
    if mid == 99:
        e = f32(f32(t / 99.0) * mf)
    elif mid == 0:
        e = f32(f32(t / 99.0) * f32(x))
    elif mid > ti:
        e = f32(f32(t / f32(mid)) * mf)
    else:
        span = f32((x - m) & 0xFFFFFFFF)
        e = f32(f32(f32(span * f32(ti - mid)) / f32(99 - mid)) + mf)
    s = f32(negative) if t8 < 0 else 1.0
    f = f32(f32(b) + f32(s * e))
    if not f >= 0.0:
        return 0
    return int(min(f, f32(CAP)))


def check_curves(lines):
    for n, line in enumerate(lines, 1):
        v = line.split()
        base, at_mid, at_max = (from_bits(int(w)) for w in v[0:3])
        mid, negative, level = int(v[3]), int(v[4]), int(v[5])
        want_value = curve_value(base, at_mid, at_max, mid, negative, level)
        want_amount = curve_amount(base, at_mid, at_max, mid, negative, level)
        if to_bits(want_value) != int(v[6]) or want_amount != int(v[7]):
            print("curve line %d: %s -> model %#x %d" % (n, line.strip(), to_bits(want_value), want_amount))
            return 1
    return 0


class Queue:
    def __init__(self):
        self.tickets = []  # present tickets, in order
        self.drawable = 0
        self.out = 0


def lineup_draws(rand, tour, levels, pools, states, start):
    quota, max_opp, lmin, lmax, fixed, reserve, won, pool_list = tour
    eligible = lambda o: o != -1 and lmin <= levels[o] <= lmax
    fresh, beaten, spare = Queue(), Queue(), Queue()

    def add(q, ticket):
        if 0 <= ticket[0] <= 1186 and len(q.tickets) < 72:
            q.tickets.append(ticket)
            q.drawable += 1

    for p in pool_list:
        if p < 0:
            continue
        primary, alts = pools[p]
        st = states[p]
        for j, a in enumerate(alts):
            if a != -1 and eligible(a):
                if st[j + 1] == 0:
                    add(fresh, (a, 0, p, j))
                elif st[j + 1] == 1:
                    add(beaten, (a, 0, p, j))
        if 0 not in st[1:] and eligible(primary) and st[0] in (0, 1):
            add(fresh if st[0] == 0 else beaten, (primary, 1, p, -1))
    cleared = all(0 not in states[p] for p in pool_list if p >= 0)
    if won in (0, 1) and won == 1 and cleared and fixed != -1:
        add(fresh if won == 0 else beaten, (fixed, 2, -1, -1))
    if reserve >= 0:
        for j, a in enumerate(pools[reserve][1]):
            if 0 <= a <= 1186 and eligible(a):
                add(spare, (a, 0, reserve, j))
    entrants = 6 if max_opp > 5 else max_opp + 1

    index = [start]

    def nxt():
        index[0] = (index[0] + 1) % 2047
        return rand[index[0]]

    def draw():
        nxt()
        qs = [fresh, beaten, spare]
        if sum(q.out for q in qs) >= entrants:
            return None
        for q in qs:
            if q.drawable <= 0:
                q.drawable = len(q.tickets)

        def fresh_or_beaten():
            if beaten.drawable <= 0:
                return 0
            return 0 if nxt() <= 22937 else 1

        def regular():
            if fresh.drawable > 0:
                return fresh_or_beaten()
            if beaten.drawable > 0:
                return 1
            return 2 if spare.drawable > 0 else None

        if fresh.out + beaten.out < quota:
            chosen = regular()
        elif nxt() <= 16383:
            chosen = regular()
        else:
            chosen = 2 if spare.drawable > 0 else None
        if chosen is None:
            return None
        q = qs[chosen]
        if not q.tickets:
            return None
        i = max(0, ((q.drawable - 1) * nxt()) >> 15)
        ticket = q.tickets.pop(i)
        q.drawable -= 1
        q.out += 1
        return ticket[0], chosen + 1

    result = []
    for _ in range(5):
        before = index[0]
        got = draw()
        used = (index[0] - before) % 2047
        result += [got[0], got[1], used] if got else [-1, 0, used]
    return result + [index[0]]


def check_lineup(lines):
    rand, tour, levels, pools, states = None, None, None, {}, {}
    cases = 0
    for line in lines:
        v = line.split()
        if v[0] == "rand":
            rand = [int(w) for w in v[1:]]
        elif v[0] == "tournament":
            n = [int(w) for w in v[1:]]
            tour = (n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7:15])
        elif v[0] == "levels":
            levels = [int(w) for w in v[1:]]
        elif v[0] == "pool":
            n = [int(w) for w in v[1:]]
            pools[n[0]] = (n[1], n[2:10])
            states[n[0]] = n[10:19]
        elif v[0] == "case":
            n = [int(w) for w in v[1:]]
            want = lineup_draws(rand, tour, levels, pools, states, n[0])
            if want != n[1:]:
                print("lineup from %d: test %s, model %s" % (n[0], n[1:], want))
                return 1
            cases += 1
    if cases == 0:
        print("no cases")
        return 1
    return 0


def main():
    section, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        lines = [l for l in f if l.strip()]
    return {"curve": check_curves, "lineup": check_lineup}[section](lines)


if __name__ == "__main__":
    sys.exit(main())
