#!/usr/bin/env python3
"""A plain model of the console texture-set format, written from its layout:
texture_model.py WORK DATA decodes every WORK/<dir>.bin and compares each
texture with DATA/textures/<dir>/NN.png as Pillow reads it. Prints one line
per mismatch and "N sets, M pictures" at the end; exit status 1 on any."""
import os
import struct
import sys

from PIL import Image


def word(b, at):
    return struct.unpack_from("<I", b, at)[0] if 0 <= at and at + 4 <= len(b) else 0


def swizzle_masks(w, h):
    xm = ym = 0
    bit = 1
    k = 1
    while k < w or k < h:
        if k < w:
            xm |= bit
            bit <<= 1
        if k < h:
            ym |= bit
            bit <<= 1
        k <<= 1
    return xm, ym


def deposit(v, mask):
    out, bit = 0, 1
    while mask:
        if mask & bit:
            if v & 1:
                out |= bit
            v >>= 1
            mask &= ~bit
        bit <<= 1
    return out


def c565(c):
    return [((c >> 11) & 31) * 255 // 31, ((c >> 5) & 63) * 255 // 63, (c & 31) * 255 // 31, 255]


def dxt(b, at, w, h, five):
    out = bytearray(w * h * 4)
    bw, bh, size = (w + 3) // 4, (h + 3) // 4, 16 if five else 8
    for by in range(bh):
        for bx in range(bw):
            blk = at + (by * bw + bx) * size
            col = blk + 8 if five else blk
            c0, c1, idx = struct.unpack_from("<HHI", b, col)
            t = [c565(c0), c565(c1), [0, 0, 0, 255], [0, 0, 0, 0]]
            for ch in range(3):
                if five or c0 > c1:
                    t[2][ch] = (2 * t[0][ch] + t[1][ch]) // 3
                    t[3][ch] = (t[0][ch] + 2 * t[1][ch]) // 3
                else:
                    t[2][ch] = (t[0][ch] + t[1][ch]) // 2
            if five or c0 > c1:
                t[3][3] = 255
            if five:
                a0, a1 = b[blk], b[blk + 1]
                if a0 > a1:
                    al = [a0, a1] + [((8 - k) * a0 + (k - 1) * a1) // 7 for k in range(2, 8)]
                else:
                    al = [a0, a1] + [((6 - k) * a0 + (k - 1) * a1) // 5 for k in range(2, 6)] + [0, 255]
                abits = int.from_bytes(b[blk + 2:blk + 8], "little")
            for n in range(16):
                x, y = bx * 4 + n % 4, by * 4 + n // 4
                if x >= w or y >= h:
                    continue
                p = list(t[(idx >> (2 * n)) & 3])
                if five:
                    p[3] = al[(abits >> (3 * n)) & 7]
                out[(y * w + x) * 4:(y * w + x) * 4 + 4] = bytes(p)
    return bytes(out)


def decode_set(b):
    n = word(b, 4)
    textures = []
    for j in range(n):
        rec = word(b, 8 + 4 * j)
        data = word(b, rec + 4) & 0x0FFFFFFF
        fmt, size = word(b, rec + 12), word(b, rec + 16)
        code = (fmt >> 8) & 0xFF
        if size:
            w, h = (size & 0xFFF) + 1, ((size >> 12) & 0xFFF) + 1
        else:
            w, h = 1 << ((fmt >> 20) & 15), 1 << ((fmt >> 24) & 15)
        if code in (0x0C, 0x0F):
            textures.append((w, h, dxt(b, data, w, h, code == 0x0F)))
            continue
        xm, ym = swizzle_masks(w, h)
        out = bytearray(w * h * 4)
        pal = word(b, word(b, 8 + 4 * n + 4 * j) + 4) if code == 0x0B else 0
        for y in range(h):
            for x in range(w):
                i = deposit(x, xm) | deposit(y, ym)
                if code == 0x06:
                    if data + 4 * i + 4 <= len(b):
                        bb, g, r, a = b[data + 4 * i:data + 4 * i + 4]
                        out[(y * w + x) * 4:(y * w + x) * 4 + 4] = bytes([r, g, bb, a])
                elif data + i < len(b) and b[data + i] < word(b, pal):
                    c = word(b, pal + 4 + 4 * b[data + i])
                    out[(y * w + x) * 4:(y * w + x) * 4 + 4] = bytes([(c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24])
        textures.append((w, h, bytes(out)))
    return textures


def main():
    work, data = sys.argv[1], sys.argv[2]
    bad = sets = pictures = 0
    for name in sorted(os.listdir(work)):
        if not name.endswith(".bin"):
            continue
        folder = name[:-4]
        with open(os.path.join(work, name), "rb") as f:
            textures = decode_set(f.read())
        sets += 1
        for k, (w, h, rgba) in enumerate(textures):
            pictures += 1
            im = Image.open(os.path.join(data, "textures", folder, "%02d.png" % k))
            if im.mode != "RGBA" or im.size != (w, h) or im.tobytes() != rgba:
                print("mismatch: %s/%02d.png" % (folder, k))
                bad += 1
    print("%d sets, %d pictures" % (sets, pictures))
    sys.exit(1 if bad else 0)


main()
