#!/usr/bin/env python3
"""The shops' money rules in plain integers and float32 (struct).

Each input line is one question, each output line its answer:
  divide P D          the price divisor: 1 leaves P, D <= 0 makes it 0, a
                      zero price stays 0, else sign x max(1, (|P| + D // 2) // D)
  shop P BYTE SELL O  the market: P halved in float32 (truncated) when SELL
                      is 1 unless O is 1 (option 45), then the divisor of
                      the byte, which is 0 when the byte is below 1 signed
  dealer P D          the dealer: float32(P) x float32(1.1) truncated (held
                      to the 32-bit floats' range), then the divisor of D
                      read as a signed byte
  pay M P             the money after paying P out of M, held to 0..99,999,999
"""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def trunc(x):
    return int(x)  # toward zero


def divide(p, d):
    if p == 0 or d == 1:
        return max(-2**31, min(2**31 - 1, p))
    if d <= 0:
        return 0
    q = max(1, (abs(p) + d // 2) // d)
    return q if p > 0 else -q


def signed_byte(b):
    return b - 256 if b >= 128 else b


def shop(p, byte, selling, option45):
    if selling and not option45:
        p = trunc(f32(f32(p) * f32(0.5)))
    d = signed_byte(byte)
    return divide(p, 0 if d < 1 else byte)


def dealer(p, d):
    marked = trunc(max(-2.0**31, min(2147483520.0, f32(f32(p) * f32(1.1)))))
    return divide(marked, signed_byte(d & 0xFF))


def pay(m, p):
    return max(0, min(99999999, m - p))


def main():
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        a = [int(v) for v in f[1:]]
        if f[0] == "divide":
            print(divide(a[0], a[1]))
        elif f[0] == "shop":
            print(shop(a[0], a[1], a[2] == 1, a[3] == 1))
        elif f[0] == "dealer":
            print(dealer(a[0], a[1]))
        elif f[0] == "pay":
            print(pay(a[0], a[1]))
        else:
            sys.exit("unknown question " + f[0])


main()
