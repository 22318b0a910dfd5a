# First version of the ordering tables: fixed rows in place, the rest in
# lexicographic order, candidates ranked by distance of the count vectors.
# bc1_make_candidates replaces the ranking by measured improvement.
import sys

def orderings4():
    fixed = {0: (0, 8, 2, 6), 1: (4, 3, 9, 0), 2: (4, 8, 1, 3), 3: (12, 0, 3, 1), 4: (11, 3, 2, 0),
             15: (16, 0, 0, 0), 700: (0, 16, 0, 0), 753: (0, 0, 16, 0), 515: (0, 0, 0, 16), 968: (0, 1, 5, 10)}
    return place(fixed, [(a, b, c, 16 - a - b - c) for a in range(17) for b in range(17 - a) for c in range(17 - a - b)])

def orderings3():
    fixed = {0: (6, 0, 10), 1: (3, 6, 7), 2: (3, 0, 13), 12: (16, 0, 0), 89: (0, 16, 0), 15: (0, 0, 16), 152: (1, 6, 9)}
    return place(fixed, [(a, b, 16 - a - b) for a in range(17) for b in range(17 - a)])

def place(fixed, allv):
    rest = [v for v in allv if v not in fixed.values()]
    out, it = [], iter(rest)
    for i in range(len(allv)):
        out.append(fixed[i] if i in fixed else next(it))
    assert len(set(out)) == len(allv)
    return out

def ranked(rows, n, prefix):
    res = []
    for r, v in enumerate(rows):
        order = sorted((sum(abs(a - b) for a, b in zip(v, w)), i) for i, w in enumerate(rows) if i != r)
        lst = [i for _, i in order]
        if r == 0:
            lst = prefix + [i for i in lst if i not in prefix]
        res.append(lst[:n])
    return res

o4, o3 = orderings4(), orderings3()
c4 = ranked(o4, 128, [202, 403, 51, 450, 318])
c3 = ranked(o3, 32, [12, 1, 3, 5, 27])
import os
sys.path.insert(0, os.path.dirname(__file__))
from write_orderings import write
write(sys.argv[1], o4, o3, c4, c3)
