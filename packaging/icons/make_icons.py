#!/usr/bin/env python3
"""Draws the Tarnwick icon (a grid of picture pixels above three lines of hex data) as PNG files
in the hicolor theme sizes. Run from anywhere; writes tarnwick-<size>.png next to this script.
Only the standard library is used, and the output is the same on every run."""

import os
import struct
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4  # samples per pixel along each axis, for smooth edges

BACKGROUND = (31, 58, 95)
LINE = (232, 238, 245)
CELL_COLOURS = [
    (0, 170, 170), (255, 153, 0), (255, 221, 51), (230, 57, 70),
    (76, 201, 94), (245, 245, 245), (160, 106, 255), (0, 120, 215),
    (255, 105, 180), (128, 128, 128), (255, 255, 255), (20, 20, 20),
]


def rounded_rect(x, y, left, top, right, bottom, radius):
    """True when (x, y) lies inside the rectangle with rounded corners."""
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The RGBA colour of the design at (x, y), coordinates 0..256."""
    if not rounded_rect(x, y, 12, 12, 244, 244, 44):
        return None
    # 4 x 3 picture pixels
    cell, gap, left, top = 38, 6, 44, 40
    for row in range(3):
        for col in range(4):
            cl, ct = left + col * (cell + gap), top + row * (cell + gap)
            if rounded_rect(x, y, cl, ct, cl + cell, ct + cell, 5):
                return CELL_COLOURS[row * 4 + col]
    # three lines of data, shortening like the end of a hex file
    for i, width in enumerate((168, 136, 96)):
        lt = 178 + i * 22
        if rounded_rect(x, y, 44, lt, 44 + width, lt + 12, 6):
            return LINE
    return BACKGROUND


def render(size):
    scale = 256.0 / size
    n = SUPERSAMPLE
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) * scale, (py + (sy + 0.5) / n) * scale)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            samples = n * n
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / samples)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        with open(os.path.join(here, "tarnwick-%d.png" % size), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
