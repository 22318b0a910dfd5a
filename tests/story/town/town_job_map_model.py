"""An independent model of the job map's arithmetic and draws.

Reads the dump town_job_map_test writes and exits non-zero on the first line
whose C++ result differs from the model's: the map projection and the cubic
segment point in IEEE single precision, and the area select's set-up draws
(gate picks, then each walker's node and timer) on the test's
three-node graph from the World's random
table.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from story_model import f32, from_bits, to_bits  # noqa: E402


PROJECTION = [
    (0.785398, 1.0378719568, 167, 134, 228, 181),
    (0.0, 1.3878719806, 232, 167, 0, 0),
    (0.0, 0.7878720164, 226, 160, 0, 0),
]


def project(area, x, z):
    theta, scale, mx, my, ox, oy = [f32(v) for v in PROJECTION[area]]
    u = f32(f32(f32(x * scale) + mx) - ox)
    v = f32(f32(f32(z * scale) + my) - oy)
    c, s = f32(math.cos(theta)), f32(math.sin(theta))
    sx = f32(f32(f32(f32(u * c) + f32(v * s)) + ox) + 234)
    sy = f32(f32(f32(f32(v * c) - f32(u * s)) + oy) + 73)
    return sx, sy


def bezier(p, t):
    u = f32(1 - t)
    a = f32(f32(u * u) * u)
    b = f32(f32(f32(3 * t) * u) * u)
    c = f32(f32(f32(3 * t) * t) * u)
    d = f32(f32(t * t) * t)
    out = []
    for i in range(3):
        out.append(f32(f32(f32(f32(a * p[0][i]) + f32(b * p[1][i])) + f32(c * p[2][i])) + f32(d * p[3][i])))
    return out


class Random:
    def __init__(self, table, index):
        self.table, self.index = table, index

    def next(self):
        self.index = (self.index + 1) % len(self.table)
        return self.table[self.index]

    def below(self, a):
        return (self.next() * a) >> 15

    def scaled(self, a):
        p = self.next() * a
        r = (abs(p) + 16384) // 32768
        return r if p >= 0 else -r


def timer(rnd, cadence):
    s = rnd.scaled(65536)
    return 120 * cadence + int(f32(f32(f32(s) / 65536.0) * f32(115 * cadence)))


def main():
    table = None
    for n, line in enumerate(open(sys.argv[1]), 1):
        v = line.split()
        if v[0] == "rand":
            table = [int(w) for w in v[1:]]
        elif v[0] == "project":
            area = int(v[1])
            x, z, sx, sy = [from_bits(int(w)) for w in v[2:6]]
            want = project(area, x, z)
            if (to_bits(want[0]), to_bits(want[1])) != (to_bits(sx), to_bits(sy)):
                print("line %d: project %d %r %r gives %r %r, model %r" % (n, area, x, z, sx, sy, want))
                return 1
        elif v[0] == "bezier":
            w = [from_bits(int(b)) for b in v[1:]]
            p = [w[0:3], w[3:6], w[6:9], w[9:12]]
            want = bezier(p, w[12])
            if [to_bits(a) for a in want] != [to_bits(a) for a in w[13:16]]:
                print("line %d: bezier gives %r, model %r" % (n, w[13:16], want))
                return 1
        elif v[0] == "setup":
            start, cadence, nodes = int(v[1]), int(v[2]), int(v[3])
            got = [int(w) for w in v[4:]]
            rnd = Random(table, start)
            want = [rnd.below(3), rnd.below(2), rnd.below(2)]
            walkers = (len(got) - 4) // 2
            for _ in range(walkers):
                # Node 0 is an entry node: a draw of 0 or 1 places on node 1.
                want.append(max(1, rnd.below(nodes)))
                want.append(timer(rnd, cadence))
            want.append(rnd.index)
            if want != got:
                print("line %d: setup from %d gives %r, model %r" % (n, start, got, want))
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
