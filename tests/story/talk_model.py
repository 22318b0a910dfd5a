#!/usr/bin/env python3
"""Independent models of the talk drawing, checked against the C++ output.

  talk_model.py sort FILE          FILE: "appended <layer>..." then "sorted <layer> <order>" lines
  talk_model.py hint FILE PLAIN    FILE: the hint's characters in UTF-8; NFKC of them must be PLAIN
  talk_model.py canvas FILE OUT    FILE: background, requests and items; writes the model's PNG

Exit status 0 when the C++ result agrees with the model.
"""
import math
import struct
import sys
import unicodedata


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits_to_f32(h):
    return struct.unpack("<f", struct.pack("<I", int(h, 16)))[0]


def signed32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def layer_class(layer):
    code = layer & 0xFFFFFFFF
    if code < 9:
        return 0
    if code == 0x7FFF:
        return 15
    if 4096 <= code <= 32766:
        return 14
    return 12


def draw_order(layers):
    """Indices in drawing order: Python's sort is stable."""
    return sorted(range(len(layers)), key=lambda i: (layer_class(layers[i]), signed32(layers[i])))


def check_sort(path):
    appended, got = [], []
    with open(path) as f:
        for line in f:
            w = line.split()
            if w[0] == "appended":
                appended = [int(v) for v in w[1:]]
            elif w[0] == "sorted":
                got.append((int(w[1]), int(w[2])))
    want = [(appended[i], i) for i in draw_order(appended)]
    if got != want:
        for k, (g, e) in enumerate(zip(got, want)):
            if g != e:
                print("sort: item %d is layer %d order %d, the model has layer %d order %d" % (k, g[0], g[1], e[0], e[1]))
                break
        return 1
    return 0


def check_hint(path, plain):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if any(ord(c) < 0x3000 for c in text):
        print("hint: not full-width: %r" % text)
        return 1
    folded = unicodedata.normalize("NFKC", text)
    if folded != plain:
        print("hint: NFKC gives %r, not %r" % (folded, plain))
        return 1
    return 0


def round_half_away(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def mix(dst, src, a):
    # float(dst) * (1 - a) + src * a * 255, each step in single precision
    t1 = f32(float(dst) * f32(1.0 - a))
    t2 = f32(f32(src * a) * 255.0)
    return round_half_away(f32(t1 + t2))


def load_picture(path, cache):
    if path not in cache:
        try:
            from PIL import Image

            img = Image.open(path).convert("RGBA")
            cache[path] = (img.width, img.height, img.load())
        except (OSError, ValueError):
            cache[path] = None
    return cache[path]


def composite(canvas, width, height, requests, item, cache):
    sprite, sx0, sy0, sx1, sy1, tw, th, x, y, w_f, h_f, colour, opacity, layer = item
    pic = None
    if sprite >= 0:
        path = requests.get(sprite)
        if path is None:
            return
        pic = load_picture(path, cache)
        if pic is None:
            return
        if not (tw > 0 and th > 0):
            return
    x0, y0 = math.floor(x), math.floor(y)
    w, h = round_half_away(w_f), round_half_away(h_f)
    if layer_class(layer) in (0, 12):
        cx0, cy0, cx1, cy1 = 32, 16, 608, 464
    else:
        cx0, cy0, cx1, cy1 = 0, 0, width, height
    left, top = max(x0, cx0), max(y0, cy0)
    right, bottom = min(x0 + w, cx1), min(y0 + h, cy1)
    cr = f32(((colour >> 16) & 0xFF) / 255.0)
    cg = f32(((colour >> 8) & 0xFF) / 255.0)
    cb = f32((colour & 0xFF) / 255.0)
    a = f32(f32((colour >> 24) / 255.0) * opacity)
    if pic is None and not a > 0:
        return
    for i in range(top, bottom):
        for j in range(left, right):
            d = canvas[i * width + j]
            if pic is None:
                canvas[i * width + j] = (mix(d[0], cr, a), mix(d[1], cg, a), mix(d[2], cb, a))
                continue
            pw, ph, px = pic
            u = f32(f32(f32(sx0 + f32(f32(f32(sx1 - sx0) / w) * f32((j - x0) + 0.5))) * pw) / tw)
            v = 0.0 if h == 0 else f32(f32(f32(sy0 + f32(f32(f32(sy1 - sy0) / h) * f32((i - y0) + 0.5))) * ph) / th)
            tu = min(max(int(u), 0), pw - 1)
            tv = min(max(int(v), 0), ph - 1)
            t = px[tu, tv]
            o = f32(f32(t[3] / 255.0) * a)
            if not o > 0:
                continue
            canvas[i * width + j] = tuple(
                mix(d[k], f32(f32(t[k] / 255.0) * (cr, cg, cb)[k]), o) for k in range(3))


def render(path, out):
    from PIL import Image

    width, height = 640, 480
    requests, items, background = {}, [], 0
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "background":
                background = int(w[1], 16)
            elif w[0] == "request":
                requests[int(w[1])] = w[2]
            elif w[0] == "item":
                nums = [int(w[1])] + [bits_to_f32(h) for h in w[2:12]] + [int(w[12], 16), bits_to_f32(w[13]),
                                                                           int(w[14])]
                items.append(tuple(nums))
    bg = ((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF)
    canvas = [bg] * (width * height)
    cache = {}
    for k in draw_order([it[13] for it in items]):
        composite(canvas, width, height, requests, items[k], cache)
    img = Image.new("RGBA", (width, height))
    img.putdata([(r, g, b, 255) for (r, g, b) in canvas])
    img.save(out)
    return 0


def main():
    what = sys.argv[1]
    if what == "sort":
        return check_sort(sys.argv[2])
    if what == "hint":
        return check_hint(sys.argv[2], sys.argv[3])
    if what == "canvas":
        return render(sys.argv[2], sys.argv[3])
    print("talk_model.py: unknown check %s" % what)
    return 2


if __name__ == "__main__":
    sys.exit(main())
