"""glibc's strtol (base 0) and strtof of number texts, narrowed to the
widths the table fields hold: one line per text,
"long i8 u8 i16 i32 float-bits"."""
import ctypes
import struct
import sys

libc = ctypes.CDLL(None)
libc.strtol.restype = ctypes.c_long
libc.strtol.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int]
libc.strtof.restype = ctypes.c_float
libc.strtof.argtypes = [ctypes.c_char_p, ctypes.c_void_p]

for text in sys.argv[1:]:
    raw = text.encode()
    v = libc.strtol(raw, None, 0)
    f = libc.strtof(raw, None)
    bits = struct.unpack("<I", struct.pack("<f", f))[0]
    print(v, ctypes.c_int8(v).value, ctypes.c_uint8(v).value, ctypes.c_int16(v).value,
          ctypes.c_int32(v).value, bits)
