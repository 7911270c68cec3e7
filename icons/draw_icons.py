#!/usr/bin/env python3
"""Draws Nolva's mark and writes every icon file of the package.

The mark: a deep-blue tile with a bright "N" made of three rounded strokes, the diagonal in a teal accent.
Every image is drawn from the same vector description at its own size (no scaling of bitmaps), with
anti-aliased edges from signed distances, and written as a plain 8-bit RGBA PNG (IHDR, one IDAT, IEND).

    draw_icons.py [--check] [output folder]

Without --check it (re)writes the files; with --check it draws them in memory and reports any file whose bytes
differ, so the committed images can be checked against this script.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

# Icon-group order: the 32 x 32 image first, because it is also the default window icon.
ICO_SIZES = (32, 16, 24, 48, 64, 256)
# icns chunk types holding PNG data, by edge length.
ICNS_TYPES = ((16, b"icp4"), (32, b"icp5"), (64, b"icp6"), (128, b"ic07"), (256, b"ic08"))

TILE_TOP = (0x1B, 0x22, 0x4A)
TILE_BOTTOM = (0x10, 0x14, 0x2E)
STROKE = (0xF2, 0xF4, 0xFA)
ACCENT = (0x2E, 0xD3, 0xB7)


def segment_distance(px, py, ax, ay, bx, by):
    abx, aby = bx - ax, by - ay
    t = ((px - ax) * abx + (py - ay) * aby) / (abx * abx + aby * aby)
    t = min(1.0, max(0.0, t))
    dx, dy = px - (ax + t * abx), py - (ay + t * aby)
    return math.hypot(dx, dy)


def draw(size):
    """Returns the image as rows of RGBA bytes; every pixel is opaque."""
    # Geometry in unit coordinates (0..1 across the tile).
    stroke = 0.085 if size >= 48 else 0.095
    left, right, top, bottom = 0.29, 0.71, 0.27, 0.73
    strokes = (
        ((left, bottom, left, top), STROKE),
        ((right, top, right, bottom), STROKE),
        ((left, top, right, bottom), ACCENT),
    )
    rows = []
    for y in range(size):
        row = bytearray()
        v = (y + 0.5) / size
        base = tuple(TILE_TOP[i] + (TILE_BOTTOM[i] - TILE_TOP[i]) * v for i in range(3))
        for x in range(size):
            u = (x + 0.5) / size
            colour = list(base)
            for (ax, ay, bx, by), ink in strokes:
                # Distance in pixels from the stroke's edge; half a pixel of ramp on each side.
                d = (segment_distance(u, v, ax, ay, bx, by) - stroke / 2) * size
                cover = min(1.0, max(0.0, 0.5 - d))
                if cover > 0.0:
                    colour = [c + (ink[i] - c) * cover for i, c in enumerate(colour)]
            row += bytes(int(c + 0.5) for c in colour) + b"\xff"
        rows.append(bytes(row))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(rows):
    """Per row, the filter with the smallest sum of absolute values (the usual heuristic)."""
    out = bytearray()
    previous = bytes(len(rows[0]))
    for row in rows:
        candidates = []
        for kind in range(5):
            line = bytearray(len(row))
            for i, value in enumerate(row):
                a = row[i - 4] if i >= 4 else 0
                b = previous[i]
                c = previous[i - 4] if i >= 4 else 0
                predictor = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
                line[i] = (value - predictor) & 0xFF
            cost = sum(v if v < 128 else 256 - v for v in line)
            candidates.append((cost, kind, line))
        _, kind, line = min(candidates, key=lambda item: (item[0], item[1]))
        out.append(kind)
        out += line
        previous = row
    return bytes(out)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(size):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = zlib.compress(filtered(draw(size)), 9)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def ico(images):
    """An icon file whose entries are PNG images, in the given order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        edge = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def icns(images):
    body = b"".join(kind + struct.pack(">I", 8 + len(images[size])) + images[size] for size, kind in ICNS_TYPES)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def files():
    images = {size: png(size) for size in sorted(set(ICO_SIZES) | {128})}
    return {
        "32x32.png": images[32],
        "128x128.png": images[128],
        "128x128@2x.png": images[256],
        "icon.ico": ico([(size, images[size]) for size in ICO_SIZES]),
        "icon.icns": icns(images),
    }


def main(argv):
    check = "--check" in argv
    rest = [a for a in argv if a != "--check"]
    folder = Path(rest[0]) if rest else Path(__file__).resolve().parent
    stale = []
    for name, data in files().items():
        path = folder / name
        if check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(name)
        else:
            path.write_bytes(data)
    if stale:
        print("icon files differ from what draw_icons.py draws: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
