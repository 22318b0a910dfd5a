"""The shortest float text of each single-precision bit pattern (hex, one a
line on standard input): "%.*g" at 6, 7 and 8 digits, the first whose text
reads back to the same bits through struct, otherwise 9 digits."""
import struct
import sys

for line in sys.stdin:
    bits = int(line, 16)
    x = struct.unpack("<f", struct.pack("<I", bits))[0]
    for p in (6, 7, 8):
        text = "%.*g" % (p, x)
        if struct.unpack("<I", struct.pack("<f", float(text)))[0] == bits:
            break
    else:
        text = "%.*g" % (9, x)
    print(text)
