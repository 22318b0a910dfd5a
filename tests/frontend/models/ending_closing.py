"""The ending's closing picture for a = 0..10 updates, in exact fractions:
the open window's width and height (640 x 480 units) and the veil's opacity,
interpolated between the keyframes. Prints "a width height veil" per line."""
from fractions import Fraction as F

# width, height, veil, update
KEYS = [
    (F(1, 4), F(1), F(1), 2), (F(1, 4), F(1), F(1), 3), (F(1), F(1), F(1), 4),
    (F(1), F(1, 20), F(1), 6), (F(1), F(1, 20), F(1), 7), (F(1), F(1), F(1), 8),
    (F(0), F(0), F(0), 11),
]


def keyframe(a):
    if a < 2:
        return 0
    return {2: 1, 3: 2, 4: 3, 5: 3, 6: 4, 7: 5}.get(a, 6)


for a in range(11):
    i = keyframe(a)
    k, p = KEYS[i], KEYS[max(i - 1, 0)]
    t = F(0)
    if p[3] < k[3]:
        t = min(max(F(a - p[3], k[3] - p[3]), F(0)), F(1))
    mix = [t * k[j] + (1 - t) * p[j] for j in range(3)]
    print(a, float(mix[0] * 640), float(mix[1] * 480), float(1 - mix[2]))
