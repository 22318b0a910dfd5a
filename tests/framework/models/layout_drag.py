# Reference model of one layout-editor drag in float32: where the dragged
# objects end up after a press at one mouse position and a move to another.
# One case a line on standard input, fields separated by " | ":
#   view_x view_y view_w view_h | snap grid code primary | press_x press_y mouse_x mouse_y
#   | selected indices (ascending, may be empty) | x y w h of every object, in list order
# One line out a case: x y w h of every object after the drag, floats in hex.
import math
import sys

from float32 import add, clamp, div, f32, fmax, fmin, mul, read, roundf, show, sub

MIN_SIZE = f32(0.01)
REACH = f32(0.01)


def clamp_size(v):
    return MIN_SIZE if v < MIN_SIZE else fmin(v, 1.0)


def clamp_pos(p, size):
    return 0.0 if p < 0 else fmin(p, fmax(sub(1.0, size), 0.0))


def to_grid(v, grid):
    return mul(roundf(div(v, grid)), grid)


def bounds(objs, sel):
    if not sel:
        return [0.0, 0.0, 0.0, 0.0]
    o = objs[sel[0]]
    l, t, r, b = o[0], o[1], add(o[0], o[2]), add(o[1], o[3])
    for i in sel[1:]:
        o = objs[i]
        l, t = fmin(l, o[0]), fmin(t, o[1])
        r, b = fmax(r, add(o[0], o[2])), fmax(b, add(o[1], o[3]))
    return [l, t, sub(r, l), sub(b, t)]


def guide(guides, edge):
    for g in guides:
        if abs(sub(g, edge)) <= REACH:
            return g
    return None


def snap_delta(guides, start, size, d):
    lo, hi = add(start, d), add(add(start, size), d)
    glo, ghi = guide(guides, lo), guide(guides, hi)
    if glo is None or ghi is None:
        return d
    return sub(glo, start) if abs(sub(glo, lo)) <= abs(sub(ghi, hi)) else sub(ghi, add(start, size))


def resized(r, code, dx, dy, snap, grid):
    x, y, w, h = r
    if code in (2, 6, 8):
        x, w = add(x, dx), sub(w, dx)
    elif code in (3, 7, 9):
        w = add(w, dx)
    if code in (4, 6, 7):
        y, h = add(y, dy), sub(h, dy)
    elif code in (5, 8, 9):
        h = add(h, dy)
    if snap and grid > 0:
        x, y, w, h = (to_grid(v, grid) for v in (x, y, w, h))
    w, h = clamp_size(w), clamp_size(h)
    return [clamp_pos(x, w), clamp_pos(y, h), w, h]


def case(parts):
    vx, vy, vw, vh = (read(t) for t in parts[0].split())
    snap, grid, code, primary = parts[1].split()
    snap, grid, code, primary = snap == "1", read(grid), int(code), int(primary)
    px, py, mx, my = (read(t) for t in parts[2].split())
    sel = [int(t) for t in parts[3].split()]
    vals = [read(t) for t in parts[4].split()]
    objs = [vals[i:i + 4] for i in range(0, len(vals), 4)]
    start = [list(o) for o in objs]
    fx0, fy0 = div(sub(px, vx), vw), div(sub(py, vy), vh)
    fx, fy = div(sub(mx, vx), vw), div(sub(my, vy), vh)
    dx, dy = sub(fx, fx0), sub(fy, fy0)
    box = bounds(start, sel)
    if code == 1:
        if snap:
            gx, gy = [0.0, 0.5, 1.0], [0.0, 0.5, 1.0]
            for i, o in enumerate(start):
                if i not in sel:
                    gx += [o[0], add(o[0], div(o[2], 2)), add(o[0], o[2])]
                    gy += [o[1], add(o[1], div(o[3], 2)), add(o[1], o[3])]
            dx = snap_delta(gx, box[0], box[2], dx)
            dy = snap_delta(gy, box[1], box[3], dy)
        for i in sel:
            x, y = add(start[i][0], dx), add(start[i][1], dy)
            if snap and grid > 0:
                x, y = to_grid(x, grid), to_grid(y, grid)
            objs[i][0], objs[i][1] = clamp_pos(x, objs[i][2]), clamp_pos(y, objs[i][3])
    elif len(sel) <= 1:
        if primary in sel:
            objs[primary] = resized(start[primary], code, dx, dy, snap, grid)
    else:
        to = resized(box, code, dx, dy, snap, grid)
        sx = div(to[2], box[2]) if box[2] > 0 else 1.0
        sy = div(to[3], box[3]) if box[3] > 0 else 1.0
        for i in sel:
            ox, oy, ow, oh = start[i]
            w, h = fmax(mul(ow, sx), MIN_SIZE), fmax(mul(oh, sy), MIN_SIZE)
            objs[i] = [clamp_pos(add(mul(sub(ox, box[0]), sx), to[0]), w),
                       clamp_pos(add(mul(sub(oy, box[1]), sy), to[1]), h), w, h]
    return objs


for line in sys.stdin:
    if line.strip():
        print(" ".join(show(v) for o in case([p.strip() for p in line.split("|")]) for v in o))
