#!/usr/bin/env python3
"""Decodes an 8-bit RGBA PNG and writes a C++ source defining nolva::icons::default_window_icon() with its pixels.

    png_to_cpp.py <image.png> <output.cpp>

Run at build time, so the window icon is always the very image the executable's icon group starts with.
"""

import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_rgba(data):
    """Returns (width, height, pixel bytes) of a non-interlaced 8-bit RGBA PNG; raises ValueError otherwise."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, header, idat = 8, None, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != struct.unpack(">I", data[pos + 8 + length : pos + 12 + length])[0]:
            raise ValueError("bad CRC in chunk " + kind.decode("latin-1"))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError("only 8-bit RGBA without interlacing is supported")
    raw = zlib.decompress(idat)
    stride = width * 4
    if len(raw) != height * (stride + 1):
        raise ValueError("image data has the wrong length")
    pixels = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 0:
                predictor = 0
            elif kind == 1:
                predictor = a
            elif kind == 2:
                predictor = b
            elif kind == 3:
                predictor = (a + b) // 2
            elif kind == 4:
                predictor = paeth(a, b, c)
            else:
                raise ValueError("unknown filter type %d" % kind)
            line[i] = (line[i] + predictor) & 0xFF
        pixels += line
        previous = line
    return width, height, bytes(pixels)


SOURCE = """// Generated from {name} by icons/png_to_cpp.py; do not edit.
#include <cstdint>

#include "config/icon_image.hpp"
#include "icons/default_window_icon.hpp"

namespace nolva::icons {{
namespace {{
constexpr std::uint8_t kPixels[{count}] = {{
{rows}
}};
}}  // namespace

const config::IconImage& default_window_icon() {{
  static const config::IconImage icon{{.pixels = kPixels, .width = {width}, .height = {height}}};
  return icon;
}}

}}  // namespace nolva::icons
"""


def main(argv):
    if len(argv) != 2:
        print("usage: png_to_cpp.py <image.png> <output.cpp>", file=sys.stderr)
        return 2
    source, target = argv
    with open(source, "rb") as f:
        width, height, pixels = decode_rgba(f.read())
    rows = ",\n".join(
        "    " + ", ".join("0x%02x" % b for b in pixels[i : i + 16]) for i in range(0, len(pixels), 16)
    )
    text = SOURCE.format(name=source.rsplit("/", 1)[-1], count=len(pixels), rows=rows, width=width, height=height)
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
