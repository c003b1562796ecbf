#!/usr/bin/env python3
"""Draws every picture of Tarnwick as PNG files, so that each design has one source:

- the desktop icon (a grid of picture pixels above three lines of hex data) in the hicolor theme
  sizes, smoothed: packaging/icons/tarnwick-<size>.png, installed by cmake/packaging.cmake;
- the window's program icon, the same design at 32 x 32 in 16 colours:
  app/resources/icons/program.png;
- the glyphs of the speed buttons: app/resources/glyphs/*.png.

The pictures under app/resources are built into the program as Qt resources. Glyphs and the
program icon are opaque; the colour of their bottom-left pixel is the background that turns
transparent on a button or in the title bar. The 16-colour pictures are written as palette PNGs so
that the program reads them with their colour table.

Usage: make_icons.py          writes the files (run it again after changing a design)
       make_icons.py --check  draws into memory and compares with the files in the tree; exit 1
                              when one differs or is missing

Only the standard library is used, and the output is the same on every run. The check compares
what the files hold (every chunk, the image data after decompression) rather than the compressed
bytes, so that another zlib build choosing another compression is no difference.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RESOURCES = os.path.join("app", "resources")

# ---------------------------------------------------------------------------------------------
# The icon design, in a 256 x 256 design space.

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
    """The colour of the design at (x, y), coordinates 0..256; None outside the icon."""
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


def desktop_icon(size):
    """RGBA rows of the smoothed icon, transparent around it."""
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


# ---------------------------------------------------------------------------------------------
# The program icon and the glyphs: opaque, pixel-exact, on a background colour.

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
SILVER = (192, 192, 192)
NAVY = (0, 0, 128)
RED = (255, 0, 0)
FUCHSIA = (255, 0, 255)  # the background: one of the 16 colours, used by no subject

# The 16 colours of the 4-bit pictures, in their usual order.
COLOURS_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (128, 128, 128),
    (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# The program icon's own table: the background, the icon's colours, black to make up sixteen.
PROGRAM_ICON_COLOURS = [FUCHSIA, BACKGROUND, LINE, BLACK] + CELL_COLOURS


class Canvas:
    """A picture of the glyph's size on the background colour, drawn pixel by pixel."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[FUCHSIA] * width for _ in range(height)]

    def fill(self, left, top, right, bottom, colour):
        """Fills the rectangle, its right and bottom edges included."""
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.pixels[y][x] = colour

    def frame(self, left, top, right, bottom, colour):
        self.fill(left, top, right, top, colour)
        self.fill(left, bottom, right, bottom, colour)
        self.fill(left, top, left, bottom, colour)
        self.fill(right, top, right, bottom, colour)

    def letter(self, rows, left, top, colour):
        for y, line in enumerate(rows):
            for x, mark in enumerate(line):
                if mark == "#":
                    self.pixels[top + y][left + x] = colour


# Capitals of 5 x 7 pixels, one string per row, '#' set.
LETTER_H = ("#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#")
LETTER_E = ("#####", "#....", "#....", "####.", "#....", "#....", "#####")
LETTER_X = ("#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#")


def glyph_hex():
    """27 x 25: HEX in black capitals on a white square."""
    c = Canvas(27, 25)
    c.fill(2, 1, 24, 23, WHITE)
    c.frame(2, 1, 24, 23, GREY)
    c.letter(LETTER_H, 5, 9, BLACK)
    c.letter(LETTER_E, 11, 9, BLACK)
    c.letter(LETTER_X, 17, 9, BLACK)
    return c


def glyph_close():
    """20 x 20, 16 colours: a red diagonal cross, three pixels thick."""
    c = Canvas(20, 20)
    for i in range(3, 17):
        for d in (-1, 0, 1):
            if 3 <= i + d <= 16:
                c.pixels[i][i + d] = RED
                c.pixels[i][19 - (i + d)] = RED
    return c


def glyph_monochrome():
    """27 x 25: black and white stripes, three pixels wide, in a grey frame."""
    c = Canvas(27, 25)
    for x in range(3, 24):
        c.fill(x, 3, x, 21, BLACK if (x - 3) // 3 % 2 == 0 else WHITE)
    c.frame(2, 2, 24, 22, GREY)
    c.frame(1, 1, 25, 23, GREY)
    return c


def glyph_sixteen_colours():
    """27 x 25: blue, green, yellow, orange, red, purple and white stripes in a frame."""
    c = Canvas(27, 25)
    stripes = [(0, 0, 255), (0, 160, 0), (255, 255, 0), (255, 128, 0), (255, 0, 0), (128, 0, 128), WHITE]
    for x in range(3, 24):
        c.fill(x, 3, x, 21, stripes[(x - 3) // 3])
    c.frame(2, 2, 24, 22, BLACK)
    c.frame(1, 1, 25, 23, SILVER)
    return c


def glyph_save_bmp():
    """27 x 25: a floppy disk in a small window frame."""
    c = Canvas(27, 25)
    # The window: frame, title bar, client area.
    c.fill(1, 1, 25, 23, SILVER)
    c.fill(2, 2, 24, 4, NAVY)
    c.fill(3, 6, 23, 22, WHITE)
    c.frame(1, 1, 25, 23, GREY)
    # The disk: body, metal shutter with its slot, paper label.
    c.fill(7, 7, 19, 21, (0, 0, 160))
    c.fill(9, 7, 17, 11, SILVER)
    c.fill(14, 8, 15, 10, NAVY)
    c.fill(9, 15, 17, 21, WHITE)
    c.fill(10, 17, 16, 17, GREY)
    c.fill(10, 19, 16, 19, GREY)
    c.fill(7, 7, 7, 7, WHITE)  # the bevelled corner
    return c


def program_icon():
    """32 x 32, 16 colours: the desktop icon's design sampled once per pixel, so that it keeps to
    its own colours instead of the blends of the smoothed sizes."""
    c = Canvas(32, 32)
    for py in range(32):
        for px in range(32):
            colour = colour_at((px + 0.5) * 8.0, (py + 0.5) * 8.0)
            if colour is not None:
                c.pixels[py][px] = colour
    return c


# ---------------------------------------------------------------------------------------------
# PNG files.

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, colour_type, bit_depth, rows, palette=None):
    """A PNG file of the given packed rows; no filtering, so every row starts with filter byte 0."""
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + r for r in rows)
    chunks = chunk(b"IHDR", header)
    if palette is not None:
        chunks += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    return b"\x89PNG\r\n\x1a\n" + chunks + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def png_rgba(size, rows):
    return png(size, size, 6, 8, rows)


def png_rgb(canvas):
    rows = [b"".join(bytes(c) for c in line) for line in canvas.pixels]
    return png(canvas.width, canvas.height, 2, 8, rows)


def png_16_colours(canvas, palette):
    """A 4-bit palette PNG; every colour of the picture must be one of the palette's."""
    assert len(palette) == 16
    rows = []
    for line in canvas.pixels:
        indices = [palette.index(c) for c in line] + [0] * (len(line) % 2)
        rows.append(bytes(indices[i] << 4 | indices[i + 1] for i in range(0, len(indices), 2)))
    return png(canvas.width, canvas.height, 3, 4, rows, palette)


def drawings():
    """Every file this script owns, as {path relative to the source tree: bytes}."""
    files = {}
    for size in SIZES:
        files[os.path.join("packaging", "icons", "tarnwick-%d.png" % size)] = png_rgba(size, desktop_icon(size))
    files[os.path.join(RESOURCES, "icons", "program.png")] = png_16_colours(program_icon(), PROGRAM_ICON_COLOURS)
    glyphs = os.path.join(RESOURCES, "glyphs")
    files[os.path.join(glyphs, "hex.png")] = png_rgb(glyph_hex())
    files[os.path.join(glyphs, "close.png")] = png_16_colours(glyph_close(), COLOURS_16)
    files[os.path.join(glyphs, "monochrome.png")] = png_rgb(glyph_monochrome())
    files[os.path.join(glyphs, "sixteen_colours.png")] = png_rgb(glyph_sixteen_colours())
    files[os.path.join(glyphs, "save_bmp.png")] = png_rgb(glyph_save_bmp())
    return files


def contents(data):
    """The chunks of a PNG file with its image data decompressed; None when it is no PNG."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return None
    chunks, image, pos = [], b"", 8
    try:
        while pos + 8 <= len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
            if crc != zlib.crc32(kind + body) & 0xFFFFFFFF:
                return None
            if kind == b"IDAT":
                image += body
            else:
                chunks.append((kind, body))
            pos += 12 + length
        return chunks, zlib.decompress(image)
    except (struct.error, zlib.error):
        return None


def check(files):
    stale = []
    for path, data in sorted(files.items()):
        try:
            with open(os.path.join(ROOT, path), "rb") as f:
                committed = f.read()
        except OSError as e:
            stale.append("%s: %s" % (path, e.strerror))
            continue
        if committed != data and contents(committed) != contents(data):
            stale.append("%s: differs from what the script draws" % path)
    for line in stale:
        print(line, file=sys.stderr)
    if stale:
        print("Run packaging/icons/make_icons.py and commit the pictures.", file=sys.stderr)
        return 1
    print("%d pictures match their drawing script." % len(files))
    return 0


def main(argv):
    if argv not in ([], ["--check"]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    files = drawings()
    if argv == ["--check"]:
        return check(files)
    for path, data in files.items():
        target = os.path.join(ROOT, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
