#!/usr/bin/env python3
"""Re-derives the part hashes of a freshly constructed World from its
constructor values, independently of the C++ records. Prints one line per
part: name, then the hash in hex. With --edited it applies the edits the C++
test applies too (an inventory item's garage 0x7F, song 0 at 255)."""
import sys

MASK = (1 << 64) - 1
K = 0x9E3779B97F4A7C15
BASIS = 0xCBF29CE484222325


def fold(h, values):
    for v in values:
        h = ((h ^ (v & MASK)) * K) & MASK
        h ^= h >> 32
    return h


def story(edited):
    v = [-1] * (272 * 9) + [0] * 56 + [0, 0, 0]
    songs = [0] * 210
    if edited:
        songs[0] = 255
    v += songs + [0] * 5 + [-1] * 4 + [0, 0] + [0, 0, 1, 1, 1] + [0, 0, 0, 0, 159, 159]
    v += [0, 0] + [0] * 4 + [0] * 8
    return v


def garages(edited):
    v = []
    for i in range(255):
        garage = 0x7F if (edited and i == 0) else -1
        v += [garage, 0, -1, -1] + [-1] * 9
    for _ in range(10):
        v += [-1] * 26 + [0, 205]
    return v + [7, -1] + [0] * 57 + [0] * 206


BUTTONS = [0, 0, 0, 5, 4, 1, 3, 7, 6, 0, 2]


def profile():
    records = [0] * 13
    records[8] = 215996400
    return [0] * 10 + records + [0] * 96 + [0, 0] + [0] * 72 + [0] * 10 + [1] + BUTTONS


def rumble():
    v = []
    for _ in range(3):
        v += [-1, -1, 0, -1, -1] * 72 + [0] * 4
    v += [0, 0]
    for _ in range(6):
        v += [0] * 27 + [0] * 11 + [0, 0, -2, 0] + [0, 0, 0, -1, -1] + [0] + [0] * 3 + [0] + [0] * 40
    return v + [0] * 9


def slot_detail():
    return [-1, 0, -1, 0, -1, 0] + [-1] * 4 + [0] * 4 + [0, 205] + [-1] * 10


def main():
    edited = "--edited" in sys.argv
    print("story %016x" % fold(BASIS, story(edited)))
    print("garages %016x" % fold(BASIS, garages(edited)))
    print("profile %016x" % fold(BASIS, profile()))
    print("rumble %016x" % fold(BASIS, rumble() * 4))
    print("rumble_restarted %016x" % fold(BASIS, rumble()))
    print("player_buttons %016x" % fold(BASIS, BUTTONS * 4))
    print("slot_detail %016x" % fold(BASIS, slot_detail()))


main()
