#!/usr/bin/env python3
"""Unpacks a packed fight record with python3-lz4 and undoes the XOR-delta
planes of its inputs: fightrec_unpack.py PACKED PLAIN."""
import struct
import sys

import lz4.block

data = open(sys.argv[1], "rb").read()
assert data[:8] == b"KGFIGHZ1"
size = struct.unpack_from("<I", data, 8)[0]
b = bytearray(lz4.block.decompress(data[12:], uncompressed_size=size))
h = struct.unpack_from("<I", b, 8)[0]
if b[:8] == b"KGFIGHT1" and b[h:h + 4] == b"STEP":
    n, s = struct.unpack_from("<II", b, h + 4)
    start = h + 12
    planes = bytes(b[start:start + n * s])
    for i in range(n):
        for k in range(s):
            prev = b[start + (i - 1) * s + k] if i else 0
            b[start + i * s + k] = planes[k * n + i] ^ prev
open(sys.argv[2], "wb").write(bytes(b))
