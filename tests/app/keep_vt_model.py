#!/usr/bin/env python3
"""What the keep-VT screen keeps of a garage, from a story dump's save text.

Usage: keep_vt_model.py DUMP GARAGE WRITTEN. Prints one line of numbers in
the order tests/versus/vs_save_model.py reads: written, 9 mech glyphs, 9
chip-name glyphs, 10 pilot glyphs, body, leg, chip, arm_a, arm_b, back_a,
back_b (id tune each), color, sticker, 10 options, 11 buttons. A part slot
names an inventory item (its part and tune); an empty or unknown slot is
part -1, tune 0 (an option -1). The chip's name is its item's name.
"""
import re
import sys

PAD_BUTTONS = ["a", "b", "x", "y", "left-trigger", "right-trigger", "white", "black"]
BUTTON_KEYS = ["arm-a", "arm-b", "back-a", "back-b", "left-step", "right-step", "jump", "camouflage"]


def ints(text):
    return [int(t) for t in text.split()]


def padded(glyphs, n):
    return (glyphs + [-1] * n)[:n]


def main():
    dump = open(sys.argv[1]).read()
    garage, written = int(sys.argv[2]), int(sys.argv[3])
    g = re.search(r"^\(garage %d (.*)\)$" % garage, dump, re.M).group(1)
    field = lambda word: ints(re.search(r"\(%s((?: -?\d+)*)\)" % word, g).group(1))
    items = {}
    for m in re.finditer(r"^\(item (\d+) (.*)\)$", dump, re.M):
        body = m.group(2)
        part = int(re.search(r"\(part (-?\d+)\)", body).group(1))
        tune = int(re.search(r"\(tune (-?\d+)\)", body).group(1))
        name = re.search(r"\(name((?: -?\d+)*)\)", body)
        items[int(m.group(1))] = (part, tune, ints(name.group(1)) if name else [])
    part = lambda slot: items[slot][:2] if slot in items else (-1, 0)
    chip_slot = field("chip")[0]
    chip_name = items[chip_slot][2] if 0 <= chip_slot < 255 and chip_slot in items else []
    pilot = ints(re.search(r"^\(pilot \(name((?: -?\d+)*)\)\)$", dump, re.M).group(1))
    b = re.search(r"^\(buttons (.*?\))\)$", dump, re.M | re.S).group(1)
    word = lambda key: re.search(r"\(%s ([a-z-]+)\)" % key, b).group(1)
    buttons = [["standard", "preferred"].index(word("control")), ["normal", "reverse"].index(word("view-change")),
               int(re.search(r"\(beginner (-?\d+)\)", b).group(1))]
    buttons += [PAD_BUTTONS.index(word(k)) for k in BUTTON_KEYS]
    arm, back = field("arm"), field("back")
    values = [written] + padded(field("name"), 9) + padded(chip_name, 9) + padded(pilot, 10)
    for slot in [field("body")[0], field("leg")[0], chip_slot, arm[0], arm[1], back[0], back[1]]:
        values += list(part(slot))
    values += [field("color")[0], field("sticker")[0]]
    values += [items[o][0] if o in items else -1 for o in field("option")]
    values += buttons
    print(" ".join(str(v) for v in values))


main()
