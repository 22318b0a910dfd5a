# Reference model of the framework's mouse mapping over its window and the
# presented render target, in float32. One case a line on standard input:
#   ww wh rw rh mode left right top bottom zoom pan_x pan_y mouse_x mouse_y
# (mode 1 stretches, any other value fits; a window or render size below 2
# behaves as the poll says). One line out a case:
#   window_x window_y render_px_x render_px_y render_x render_y over
# floats in hex, over 0 or 1.
import sys

from float32 import add, clamp, div, f32, mul, read, show, sub


def safe(f):
    return fmin_cap(f) if f > 0 else 0.0


def fmin_cap(f):
    return f32(0.45) if f32(0.45) < f else f


def case(v):
    ww, wh, rw, rh, mode = (int(t) for t in v[:5])
    sl, sr, st, sb, zoom, panx, pany = (read(t) for t in v[5:12])
    x, y = f32(int(v[12])), f32(int(v[13]))
    out = [0.0] * 6 + [0]
    W, H = f32(max(ww, 2)), f32(max(wh, 2))
    out[0] = clamp(sub(mul(div(x, sub(W, 1)), 2), 1), -1.0, 1.0)
    out[1] = clamp(sub(mul(div(y, sub(H, 1)), 2), 1), -1.0, 1.0)
    if rw < 2 or rh < 2:
        return out
    RW, RH = f32(rw), f32(rh)
    if mode == 1:
        u, t = clamp(div(x, W), 0.0, 1.0), clamp(div(y, H), 0.0, 1.0)
    else:
        a = div(RW, RH)
        FW, FH, ox, oy = W, H, 0.0, 0.0
        if div(W, H) >= a:
            FW = mul(a, H)
            ox = mul(sub(W, FW), 0.5)
        else:
            FH = div(W, a)
            oy = mul(sub(H, FH), 0.5)
        left, right = mul(safe(sl), W), mul(safe(sr), W)
        top, bottom = mul(safe(st), H), mul(safe(sb), H)
        AW, AH = sub(FW, add(left, right)), sub(FH, add(top, bottom))
        AW = AW if AW > 4 else 4.0
        AH = AH if AH > 4 else 4.0
        z = zoom if zoom > f32(0.1) else f32(0.1)
        SW, SH = mul(z, AW), mul(z, AH)
        X0 = add(panx, sub(add(add(mul(AW, 0.5), left), ox), mul(SW, 0.5)))
        Y0 = add(pany, sub(add(add(mul(AH, 0.5), top), oy), mul(SH, 0.5)))
        if x > add(X0, SW) or y > add(Y0, SH) or x < X0 or y < Y0:
            return out
        if not (x >= X0 and y >= Y0):  # a pan that is not a number: nowhere
            return out
        u, t = clamp(div(sub(x, X0), SW), 0.0, 1.0), clamp(div(sub(y, Y0), SH), 0.0, 1.0)
    px, py = mul(u, sub(RW, 1)), mul(t, sub(RH, 1))
    out[2], out[3], out[6] = px, py, 1
    out[4] = clamp(sub(mul(div(px, sub(RW, 1)), 2), 1), -1.0, 1.0)
    out[5] = clamp(sub(mul(div(py, sub(RH, 1)), 2), 1), -1.0, 1.0)
    return out


for line in sys.stdin:
    if line.strip():
        r = case(line.split())
        print(" ".join([show(f) for f in r[:6]] + [str(r[6])]))
