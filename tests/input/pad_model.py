#!/usr/bin/env python3
"""An independent model of the console pad record: reads one sample a line
("cadence connected buttons a0..a7 lx ly rx ry", decimal) and prints the
54-byte little-endian record after each step in hex."""
import struct
import sys

FMT = "<BBHHHHHH8BhhHHHHHHhhHHHHHH"
assert struct.calcsize(FMT) == 54


def factors(cadence):
    mul = 60 // cadence if 1 <= cadence <= 59 else 1
    return mul, cadence // 3


def repeat(pressed, held, counter, cadence, back):
    mul, third = factors(cadence)
    if pressed:
        return pressed, 0
    if held:
        counter = (counter + 1) & 0xFFFF
        if counter >= (mul * third) & 0xFFFF:
            return held, (mul * (third - back)) & 0xFFFF
    return 0, counter


def stick(x, y, st, cadence):
    prev = st["dirs"]
    dirs, excess = 0, 0
    if x >= 64: dirs |= 8; excess += x - 63
    if x <= -64: dirs |= 4; excess += -x - 63
    if y >= 64: dirs |= 1; excess += y - 63
    if y <= -64: dirs |= 2; excess += -y - 63
    pressed, released = dirs & ~prev & 0xFFFF, prev & ~dirs & 0xFFFF
    rep, counter = repeat(pressed, dirs, st["counter"], cadence, 1 if excess >= 0x6000 else 2)
    st.update(prev=prev, dirs=dirs, pressed=pressed, released=released, repeat=rep, counter=counter)


def fresh():
    return dict(prev=0, dirs=0, pressed=0, released=0, repeat=0, counter=0)


pad = None
for line in sys.stdin:
    v = [int(t) for t in line.split()]
    if not v:
        continue
    cadence, connected, buttons, analog, (lx, ly, rx, ry) = v[0], v[1], v[2], v[3:11], v[11:15]
    if pad is None or not connected:
        pad = dict(buttons=0, repeat=0, counter=0, L=fresh(), R=fresh(), prev=0, pressed=0, released=0,
                   analog=[0] * 8, axes=[0, 0, 0, 0], connected=0)
    if not connected:
        print(bytes(54).hex())
        continue
    prev = pad["buttons"]
    b = buttons & 0xFF
    for i, a in enumerate(analog):
        if a > 62:
            b |= 0x100 << i
    pressed, released = b & ~prev & 0xFFFF, prev & ~b & 0xFFFF
    rep, counter = repeat(pressed, b, pad["counter"], cadence, 2)
    pad.update(connected=1, prev=prev, buttons=b, pressed=pressed, released=released, repeat=rep, counter=counter,
               analog=analog, axes=[lx, ly, rx, ry])
    stick(lx, ly, pad["L"], cadence)
    stick(rx, ry, pad["R"], cadence)
    L, R = pad["L"], pad["R"]
    out = struct.pack(FMT, 1, 0, prev, b, pressed, released, rep, counter, *analog, lx, ly,
                      L["prev"], L["dirs"], L["pressed"], L["released"], L["repeat"], L["counter"], rx, ry,
                      R["prev"], R["dirs"], R["pressed"], R["released"], R["repeat"], R["counter"])
    print(out.hex())
