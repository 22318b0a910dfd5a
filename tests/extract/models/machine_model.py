"""The machine families' text rendered from the console bytes, for their
tests to compare byte for byte.

  machine_model.py fighters XBE ASSETS   the fighter assets table; asset n
                                         is ASSETS/n.bin (missing: unreadable)
  machine_model.py motion FILE N SOURCE  motion set N's file from its bytes
"""
import os
import struct
import sys

xbe = b''
assets_dir = ''
sections = []


def load_xbe(path):
    global xbe
    xbe = open(path, 'rb').read()
    base = struct.unpack_from('<I', xbe, 0x104)[0]
    count, headers = struct.unpack_from('<II', xbe, 0x11C)
    for k in range(count):
        va, vsize, raw, rsize = struct.unpack_from('<IIII', xbe, headers - base + 56 * k + 4)
        sections.append((va, vsize, raw, min(rsize, max(0, len(xbe) - raw))))


def byte(a):
    for va, vsize, raw, stored in sections:
        if va <= a < va + vsize:
            d = a - va
            return xbe[raw + d] if d < stored else 0
    return 0


def u32(a): return byte(a) | byte(a + 1) << 8 | byte(a + 2) << 16 | byte(a + 3) << 24
def s32(a): return struct.unpack('<i', struct.pack('<I', u32(a)))[0]
def u16(a): return byte(a) | byte(a + 1) << 8
def s16(a): return struct.unpack('<h', struct.pack('<H', u16(a)))[0]
def f32(a): return struct.unpack('<f', struct.pack('<I', u32(a)))[0]
def g(v): return ('%.9g' % v).encode()
def d(v): return str(v).encode()


def quote(b):
    out = b'"'
    for c in b:
        ch = bytes([c])
        out += {b'\t': b'\\t', b'\n': b'\\n', b'\r': b'\\r', b'"': b'\\"', b'\\': b'\\\\'}.get(ch, ch)
    return out + b'"'


def name(a):
    if a == 0:
        return b'""'
    raw = b''
    while len(raw) < 4096 and byte(a + len(raw)) != 0:
        raw += bytes([byte(a + len(raw))])
    try:
        text = raw.decode('cp932').encode('utf-8')
    except UnicodeDecodeError:
        text = raw
    return quote(text)


def asset(n):
    path = os.path.join(assets_dir, '%d.bin' % n)
    return open(path, 'rb').read() if n >= 0 and os.path.exists(path) else b''


def fits(b, at, n): return at + n <= len(b)
def bu32(b, at): return struct.unpack_from('<I', b, at)[0] if fits(b, at, 4) else 0
def bu16(b, at): return struct.unpack_from('<H', b, at)[0] if fits(b, at, 2) else 0
def bf32(b, at): return struct.unpack_from('<f', b, at)[0] if fits(b, at, 4) else 0.0


def int_list(a, n): return b''.join(b' ' + d(s32(a + 4 * i)) for i in range(n))
def hex_list(a, n): return b''.join(b' ' + ('0x%x' % u32(a + 4 * i)).encode() for i in range(n))


LISTS = [
    ('body-models', 0x25AB88, 7, 0, 'body_model_assets, by body class'),
    ('body-sticker-models', 0x25ABA4, 7, 0, 'body_sticker_model_assets'),
    ('leg-models', 0x25ABC0, 21, 0, 'leg_model_assets, by leg class'),
    ('arm-a-models', 0x25ACA0, 34, 0, 'D_0025ACA0, by arm class'),
    ('arm-b-models', 0x25AC18, 34, 0, 'D_0025AC18'),
    ('back-a-models', 0x25AE38, 37, 0, 'D_0025AE38.., by back class'),
    ('back-b-models', 0x25AED0, 37, 0, 'D_0025AED0..'),
    ('arm-a-blocks', 0x25AD28, 34, 0, 'D_0025AD28 weapon blocks'),
    ('arm-b-blocks', 0x25ADB0, 34, 0, 'D_0025ADB0'),
    ('back-a-blocks', 0x25AF68, 37, 0, 'back_wfb_assets_mount2, by back class'),
    ('back-b-blocks', 0x25B000, 37, 0, 'back_wfb_assets_mount3'),
    ('leg-graphs', 0x2415D0, 21, 1, 'D_002415D0, by leg class'),
    ('arm-a-graphs', 0x2416B0, 34, 1, 'D_002416B0, by arm class'),
    ('arm-b-graphs', 0x241628, 34, 1, 'D_00241628'),
    ('leg-motions', 0x259218, 21, 0, 'vt_leg_root_curve_table, 37 slots'),
    ('body-motions', 0x2591F8, 7, 0, 'body_motion_assets, 7 slots'),
    ('arm-a-motions', 0x2590A8, 42, 0, 'D_002590A8 [leg class][arm motion class], 37 slots'),
    ('arm-b-motions', 0x259150, 42, 0, 'D_00259150'),
    ('arm-motion-class', 0x22F2B0, 34, 0, 'vt_arm_motion_class_table'),
]

MULT = [1, 1, 1, 1, 1, -1, -1, 1, -1, -1, 1, 1]


def nz(v):
    return b'0' if v == 0 else g(v)


def curve(b, hc, vc, m):
    """Text, both cursors after it, and whether a read fell outside."""
    if hc == 0:
        return b'(none)', hc, vc, False
    short = not fits(b, hc, 2)
    w = bu16(b, hc)
    hc = (hc + 2) & 0xFFFFFFFF
    count, kind, interp = w & 0x1FFF, w >> 13, w & 0xE000
    times = []
    if interp:
        for _ in range(count):
            short |= not fits(b, hc, 2)
            times.append(bu16(b, hc))
            hc = (hc + 2) & 0xFFFFFFFF
    n = {0: 1 if count else 0, 1: count + 1, 2: count + 1, 3: count + 1, 4: 2 * count + 1, 5: 2 * count + 1,
         6: 3 * count + 1, 7: 2 * count + 2}[kind]
    values = []
    for _ in range(n):
        short |= not fits(b, vc, 4)
        v = struct.unpack('<f', struct.pack('<f', bf32(b, vc) * m))[0]
        values.append(nz(v))
        vc = (vc + 4) & 0xFFFFFFFF
    text = b'(curve ' + ('0x%x' % interp).encode() + b' (times' + b''.join(b' ' + d(t) for t in times) + \
        b') (values' + b''.join(b' ' + v for v in values) + b'))'
    return text, hc, vc, short


def points(b, first, n, negate_z):
    out = b''
    for j in range(n):
        at = first + 16 * j
        if not fits(b, at, 16):
            return out, False
        x, y, z = bf32(b, at), bf32(b, at + 4), bf32(b, at + 8)
        node = struct.unpack_from('<i', b, at + 12)[0]
        out += b' (' + g(x) + b' ' + g(y) + b' ' + (nz(-z) if negate_z else g(z)) + b' ' + d(node) + b')'
    return out, True


def block_ids():
    ids = set()
    for a, n in ((0x25AD28, 34), (0x25ADB0, 34), (0x25AF68, 37), (0x25B000, 37)):
        ids.update(v for v in (s32(a + 4 * i) for i in range(n)) if v > 0)
    return sorted(ids)


warnings = 0


def block(i, b):
    global warnings
    version = bu32(b, 0)
    if len(b) < 4 or version == 0:
        return b''
    h = bu32(b, 4)
    n = bu32(b, h + 4)
    out = b'  (block ' + d(i) + b' (points ' + d(n) + b')'
    for k in range(4):
        off = bu32(b, h + 16 + 4 * k)
        out += b'\n    (stream ' + d(k)
        if n and off:
            text, ok = points(b, h + off, min(n, 64), k == 3)
            out += text
            warnings += 0 if ok else 1
        out += b')'
    if version >= 3:
        f = bu32(b, 12)
        if f + 4 < len(b) and bu32(b, f) == 2:
            o = struct.unpack('<i', struct.pack('<I', bu32(b, f + 4)))[0]
            c = struct.unpack('<i', struct.pack('<I', bu32(b, f + 8)))[0]
            out += b'\n    (frames ' + d(o - 1) + b' ' + d(c - 1) + b')'
    if version >= 2:
        c = bu32(b, 8)
        if any(bu32(b, c + 4 * k) for k in range(4)):
            out += b'\n    (clip ' + d(bu16(b, c + 2))
            for ch in range(bu16(b, c)):
                r = c + 4 + 60 * ch
                cid, mask, vo, ho = bu16(b, r), bu16(b, r + 2), bu32(b, r + 4), bu32(b, r + 8)
                hc = (c + ho) & 0xFFFFFFFF if ho else 0
                vc = (c + vo) & 0xFFFFFFFF if vo else 0
                texts, short = [], False
                for s in range(12):
                    if mask >> (14 - s) & 1:
                        t, hc, vc, sh = curve(b, hc, vc, MULT[s])
                        short |= sh
                    else:
                        t = b'(none)'
                    texts.append(t)
                out += b'\n      (channel ' + d(cid) + b' ' + ('0x%x' % mask).encode()
                for gi, gname in enumerate((b'scale', b'rotate', b'translate')):
                    out += b' (' + gname + b''.join(b' ' + t for t in texts[1 + 3 * gi:4 + 3 * gi]) + b')'
                out += b')'
                if short:
                    warnings += 1
            out += b')'
    return out + b')\n'


def fighters():
    out = b';; fighter_assets: the asset ids and tables a fighter is assembled from (fighter_assets_load\n' \
        b';; 0x817E3, actor_part_batches_build 0x78185). Weapon slots: 0 arm A, 1 arm B, 2 back A, 3 back B.\n'
    for head, a, n, hexed, note in LISTS:
        out += b'(' + head.encode() + (hex_list if hexed else int_list)(a, n) + b')  ; ' + note.encode() + b'\n'
    out += b'(part-paints  ; part_color_assets: ids by colour (under 0x39), by leg class\n'
    for i in range(21):
        lst = u32(0x25AAE0 + 8 * i)
        out += b'  (leg ' + d(i) + (int_list(lst, 57) if lst else b'') + b')\n'
    out += b')\n(motion-timing  ; vt_motion_timing_records [leg class][slot]: enabled phase-a phase-b phase-end, ticks\n'
    for i in range(21):
        out += b'  (leg ' + d(i)
        for s in range(37):
            a = 0x22F3E0 + 0x250 * i + 16 * s
            out += b'\n    (' + d(s32(a)) + b' ' + g(f32(a + 4)) + b' ' + g(f32(a + 8)) + b' ' + g(f32(a + 12)) + b')'
        out += b')\n'
    out += b')\n(leg-radius  ; D_0022F338 [leg class]: two floats, actor_init reads the second\n'
    for i in range(21):
        out += b'  (' + d(i) + b' ' + g(f32(0x22F338 + 8 * i)) + b' ' + g(f32(0x22F33C + 8 * i)) + b')\n'
    out += b')\n(leg-root-motion  ; vt_geometry_response_table [leg class]: walk run, 0 none\n'
    for i in range(21):
        out += b'  (' + d(i) + b' ' + g(f32(0x232470 + 8 * i)) + b' ' + g(f32(0x232474 + 8 * i)) + b')\n'
    out += b')\n(leg-attachments  ; vt_leg_attachment_table: (leg n asset (a.x a.y a.z selector b.x b.y b.z) x 14), ' \
        b'port frame\n'
    for i in range(21):
        n = s32(0x259270 + 4 * i)
        b = asset(n)
        out += b'  (leg ' + d(i) + b' ' + d(n)
        if len(b) >= 392:
            for r in range(14):
                v = struct.unpack_from('<fffifff', b, 28 * r)
                out += b'\n    (' + b' '.join(d(x) if k == 3 else g(x) for k, x in enumerate(v)) + b')'
        out += b')\n'
    out += b")\n(weapon-muzzles  ; weapon blocks' attach stream 0: (asset (x y z node) ...), port frame\n"
    for i in block_ids():
        b = asset(i)
        if len(b) < 4 or bu32(b, 0) == 0:
            continue
        h = bu32(b, 4)
        n, o = min(bu32(b, h + 4), 64), bu32(b, h + 16)
        out += b'  (' + d(i) + (points(b, h + o, n, False)[0] if n and o else b'') + b')\n'
    out += b')\n(weapon-blocks  ; (block asset (points n) (stream k (x y z node) ...) x 4 [(frames open close)] ' \
        b'[(clip ...)]), port frame, see fighters\n'
    for i in block_ids():
        out += block(i, asset(i))
    out += b')\n'
    for head, a, rows, stride, byte_class in (
            (b'(body-classes  ; vt_body_table +0x04, by body record\n', 0x1B5B88, 16, 64, True),
            (b')\n(leg-classes  ; vt_leg_table +0x08 geometry\n', 0x1B5F88, 43, 192, False),
            (b')\n(arm-classes  ; vt_arm_table +0x08 geometry\n', 0x1BAE48, 76, 200, False),
            (b')\n(back-classes  ; vt_back_table +0x08 geometry, -1 none\n', 0x1BE9A8, 69, 200, False)):
        out += head
        for r in range(rows):
            row = a + stride * r
            out += b'  (' + d(r) + b' ' + d(byte(row + 4) if byte_class else s32(row + 8)) + b' ' + name(u32(row)) + b')\n'
    out += b')\n(builds  ; rumble_vantoor_loadouts: (row body leg (weapons a b c d) colour sticker name)\n'
    for r in range(1190):
        row = 0x19F920 + 60 * r
        out += b'  (' + d(r) + b' ' + d(s16(row + 2)) + b' ' + d(s16(row + 6)) + b' (weapons' + \
            b''.join(b' ' + d(s16(row + 10 + 4 * k)) for k in range(4)) + b') ' + d(s16(row + 30)) + b' ' + \
            d(s16(row + 32)) + b' ' + name(u32(row + 56)) + b')\n'
    out += b')\n'
    return out


def motion(b, n, source):
    def word(at): return bu32(b, at)
    tracks = word(0)
    smallest, at = None, 4
    while (smallest is None or at < smallest) and at + 4 <= len(b):
        if word(at):
            smallest = word(at) if smallest is None else min(smallest, word(at))
        at += 4
    slots = 0 if smallest is None or smallest < 4 else (smallest - 4) // 4
    clips, slot_clips = {}, []
    for s in range(slots):
        w = word(4 + 4 * s)
        if w and w not in clips:
            clips[w] = len(clips)
        slot_clips.append(clips[w] if w else -1)
    out = (';; motion set %d (%s), port frame, see tools/extract/motion\n' % (n, source)).encode()
    out += b'(motion-set (asset ' + d(n) + b') (slots ' + d(slots) + b') (tracks ' + d(tracks) + b')'
    out += b'\n  (slot-clips' + b''.join(b' ' + d(c) for c in slot_clips) + b')'
    for offset in sorted(clips):
        out += b'\n  (clip ' + d(clips[offset])
        for t in range(tracks):
            e = offset + 16 * t
            flags, hc, vc = word(e + 4), word(e + 8), word(e + 12)
            out += b'\n    (track ' + d(t) + b' (flags ' + ('0x%x' % flags).encode() + b')'
            if hc == 0:
                out += b' (null)'
            for bits, cname, mults in ((0x700, b'rotate', (1, -1, -1)), (0xE0, b'translate', (1, -1, -1)),
                                       (0x3800, b'steps', (1, 1, 1))):
                if flags & bits:
                    out += b'\n      (' + cname
                    for m in mults:
                        text, hc, vc, _ = curve(b, hc, vc, m)
                        out += b'\n        ' + text
                    out += b')'
            out += b')'
        out += b')'
    return out + b')\n'


if sys.argv[1] == 'fighters':
    load_xbe(sys.argv[2])
    assets_dir = sys.argv[3]
    sys.stdout.buffer.write(fighters())
    sys.stderr.write('warnings %d\n' % warnings)
else:
    sys.stdout.buffer.write(motion(open(sys.argv[2], 'rb').read(), int(sys.argv[3]), sys.argv[4]))
