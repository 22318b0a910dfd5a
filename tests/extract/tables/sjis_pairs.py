"""Shift-JIS pairs as Python's cp932 codec names them: "code point" in hex,
one pair a line, for every double-byte code that decodes to one character."""
import sys

for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
    for trail in range(0x40, 0xFD):
        if trail == 0x7F:
            continue
        try:
            text = bytes([lead, trail]).decode("cp932")
        except UnicodeDecodeError:
            continue
        if len(text) == 1:
            print("%04X %04X" % (lead << 8 | trail, ord(text)))
