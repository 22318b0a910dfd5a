#!/usr/bin/env python3
"""A second writer of versus build files, made from the format's piece table.

Each input line is one build as numbers: written, 9 mech glyphs, 9 chip-name
glyphs, 10 pilot glyphs, body id tune, leg id tune, chip id tune, arm_a,
arm_b, back_a, back_b (id tune each), color, sticker, 10 options, 11
buttons. The file text of each goes to standard output, one after another.
"""
import sys


def glyph_list(word, glyphs):
    shown = []
    for g in glyphs:
        if g == -1:
            break
        shown.append(g)
    return " (" + word + "".join(" %d" % g for g in shown) + ")"


def file_text(v):
    it = iter(v)
    take = lambda n: [next(it) for _ in range(n)]
    written = next(it)
    mech, chip_name, pilot = take(9), take(9), take(10)
    body, leg, chip = take(2), take(2), take(2)
    weapons = [take(2) for _ in range(4)]
    color, sticker = next(it), next(it)
    option, buttons = take(10), take(11)
    out = "(vs-save (version 1) (written %d" % written
    out += ")\n "
    out += glyph_list("mech", mech) + glyph_list("chip-name", chip_name) + glyph_list("pilot", pilot)
    out += "\n "
    for word, (pid, tune) in (("body", body), ("leg", leg), ("chip", chip)):
        out += " (%s %d %d)" % (word, pid, tune)
    out += " (weapons" + "".join(" (%d %d)" % (pid, tune) for pid, tune in weapons)
    out += ")\n (color %d) (sticker %d) (option" % (color, sticker)
    out += "".join(" %d" % o for o in option)
    out += ")\n (buttons %d %d %d" % tuple(buttons[:3])
    out += "".join(" %d" % b for b in buttons[3:])
    out += "))\n"
    return out


for line in sys.stdin:
    if line.strip():
        sys.stdout.write(file_text([int(t) for t in line.split()]))
