"""int(scroll) of the title backdrop after each given number of steps,
adding 0.2 in float32 (the strips' arithmetic) and, for contrast, in double.
Usage: backdrop_scroll.py N... ; prints "N float32 double" per line."""
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def run(n, single):
    step = f32(0.2) if single else 0.2
    s = 0.0
    for _ in range(n):
        s = f32(s + step) if single else s + step
        if s > 640.0:
            s = 0.0
    return int(s)


for arg in sys.argv[1:]:
    n = int(arg)
    print(n, run(n, True), run(n, False))
