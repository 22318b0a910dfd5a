"""The developer overrides' number reading against glibc through ctypes.
Runs the dumper (argv[1]) on every text below and compares each of its
lines with what strtol, atoi and sscanf make of the same text."""
import ctypes
import subprocess
import sys

libc = ctypes.CDLL(None)
libc.strtol.restype = ctypes.c_long
libc.strtol.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int]
libc.atoi.restype = ctypes.c_int
libc.atoi.argtypes = [ctypes.c_char_p]

TEXTS = [
    "", "0", "12", "-1", "+7", " 5", "\t9", "\n3", "61", "-61", "-0", "010", "0x10", "1e3", "12abc", "abc",
    "3,x,4", "99,2", "1,,2", "1, 2", "1 ,2", "1,2,", ",1", "55,56,-3,0", " -8,+9", "5;6",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967299", "-4294967293", "9223372036854775807",
    "99999999999999999999", "-99999999999999999999", "3,4294967299,7",
    "class", "classes", "story", "story ", "classes,1",
    "5", "5,3", "5,15", "7,-1", "-2,x", "5,", ",5",
    "30 31 won 1-3 done 0-2", "0x30 0X31 won 1-3 done 0-2", "30 31 won 1-3 done 0", "ff ffffffff won -1-99 done 5-4",
    "30 31 won 1-3 done 0-2 and more", "30 31 win 1-3 done 0-2", "  30   31 won   1 -3 done 0-2",
]


def strtol(raw):
    """(value, bytes used) of one strtol call in base 10."""
    buf = ctypes.create_string_buffer(raw)
    end = ctypes.c_char_p()
    value = libc.strtol(buf, ctypes.byref(end), 10)
    used = ctypes.cast(end, ctypes.c_void_p).value - ctypes.addressof(buf)
    return value, used


def number_list(raw):
    """Every number strtol reads, one comma between them."""
    out = []
    while True:
        value, used = strtol(raw)
        if used == 0:
            return out
        out.append(value)
        raw = raw[used:]
        if not raw.startswith(b","):
            return out
        raw = raw[1:]


def int32(v):
    """A long held as a 32-bit int: out of range reads as the nearest limit,
    as strtol itself does at its own width."""
    return max(-2**31, min(2**31 - 1, v))


def sscanf(raw, fmt, kinds):
    vals = [k() for k in kinds]
    n = libc.sscanf(raw, fmt, *[ctypes.byref(v) for v in vals])
    return n, [v.value for v in vals]


def model(text):
    raw = text.encode()
    values = number_list(raw)
    fields = ["list" + "".join(" %d" % int32(v) for v in values)]
    if text in ("classes", "story"):
        won = list(range(3, 11)) + list(range(20, 28)) + list(range(37, 45))
        if text == "story":
            won += [14, 31, 48]
        won = sorted(won)
    else:
        # Range-checked on the number read, not on a narrowed copy of it.
        won = sorted({v for v in values if 0 <= v <= 55})
    fields.append("won" + "".join(" %d" % k for k in won))
    n = libc.atoi(raw)
    fields.append("money %d" % n)
    fields.append("day %d" % (n % 60))  # floor modulo: never negative
    fields.append("beaten %d" % (n != 0))
    count, (durability, mask) = sscanf(raw, b"%d,%d", [ctypes.c_int, ctypes.c_int])
    if count >= 1:
        fields.append("carry 1 %d" % durability + "".join(" %d" % ((mask >> k) & 1) for k in range(4)))
    else:
        fields.append("carry 0")
    fields.append("songs %d" % max(0, min(n, 78)))
    fields.append("pad_lost %d" % n)
    count, chain = sscanf(raw, b"%x %x won %d-%d done %d-%d",
                          [ctypes.c_uint, ctypes.c_uint] + [ctypes.c_int] * 4)
    if count == 6:
        chain[0] = ctypes.c_int32(chain[0]).value
        chain[1] = ctypes.c_int32(chain[1]).value
        fields.append("chain " + " ".join(str(v) for v in chain))
    else:
        fields.append("chain none")
    return "|".join(fields)


def main():
    run = subprocess.run([sys.argv[1]] + TEXTS, capture_output=True, check=True)
    lines = [l[2:] for l in run.stdout.decode().splitlines() if l.startswith("= ")]
    if len(lines) != len(TEXTS):
        print("dumper printed %d lines for %d texts" % (len(lines), len(TEXTS)))
        return 1
    bad = 0
    for text, got in zip(TEXTS, lines):
        want = model(text)
        for g, w in zip(got.split("|"), want.split("|")):
            if g != w:
                print("%r: %s, glibc gives %s" % (text, g, w))
                bad += 1
    print("%d texts, %d differences" % (len(TEXTS), bad))
    return 1 if bad else 0


sys.exit(main())
