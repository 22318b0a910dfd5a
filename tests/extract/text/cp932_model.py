"""Python's cp932 codec (Microsoft's table) on every one-byte input, then on
every two-byte input (first byte high): one line each, the UTF-8 bytes in
hex, "-" when the codec refuses the input, "=" for an empty result."""
import sys

out = []
inputs = [bytes([b]) for b in range(256)] + [bytes([h, l]) for h in range(256) for l in range(256)]
for raw in inputs:
    try:
        text = raw.decode("cp932")
    except UnicodeDecodeError:
        out.append("-")
        continue
    out.append(text.encode("utf-8").hex() or "=")
sys.stdout.write("\n".join(out) + "\n")
