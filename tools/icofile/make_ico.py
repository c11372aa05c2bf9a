#!/usr/bin/env python3
"""Makes a Windows icon file (.ico) of PNG pictures, each kept whole as one of its entries (an
ICO file may hold PNG entries since Windows Vista; Windows picks the size it needs).

    make_ico.py OUT.ico IN.png [IN.png ...]

Each PNG must be square and at most 256 pixels wide; the entries go in the order given."""
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError(f"{name} is not a PNG file")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        raise ValueError(f"{name} is {width}x{height}: an icon's pictures are square, 1 to 256")
    return width


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, inputs = argv[1], argv[2:]
    pictures = []
    try:
        for name in inputs:
            with open(name, "rb") as f:
                data = f.read()
            pictures.append((png_size(data, name), data))
    except (OSError, ValueError) as e:
        print(f"make_ico.py: {e}", file=sys.stderr)
        return 1
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = 6 + 16 * len(pictures)
    entries, bodies = b"", b""
    for size, data in pictures:
        # A width or height of 256 is written as 0.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        bodies += data
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + bodies)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
