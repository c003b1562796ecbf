#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: small valid BMP files of every layout the reader knows, and a few
broken ones. Run once; the files are checked in under tests/data/fuzz-seeds."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data", "fuzz-seeds")
os.makedirs(out, exist_ok=True)


def stride(w, bpp):
    return (w * bpp + 31) // 32 * 4


def bmp(w, h, bpp, pixels, palette=b"", compression=0, header=40, masks=b"", clr_used=0, size_image=None):
    if header == 12:
        info = struct.pack("<IHHHH", 12, w, h, 1, bpp)
    else:
        info = struct.pack("<IiiHHIIiiII", header, w, h, 1, bpp, compression,
                           len(pixels) if size_image is None else size_image, 2835, 2835, clr_used, 0)
        if header > 40:
            extra = masks.ljust(header - 40, b"\0") if masks else b"\0" * (header - 40)
            info += extra
            masks = b""
    off = 14 + len(info) + len(masks) + len(palette)
    head = b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off)
    return head + info + masks + palette + pixels


def rows(w, h, bpp, fill):
    s = stride(w, bpp)
    return b"".join(bytes((fill(y, i) for i in range(s))) for y in range(h))


pal2 = bytes([0, 0, 0, 0, 255, 255, 255, 0])
pal16 = b"".join(bytes([i * 16, 255 - i * 16, i * 8, 0]) for i in range(16))
pal256 = b"".join(bytes([i, i, 255 - i, 0]) for i in range(256))
seeds = {
    "1bpp_9x3.bmp": bmp(9, 3, 1, rows(9, 3, 1, lambda y, i: 0xA5 ^ y), pal2),
    "1bpp_topdown.bmp": bmp(8, -2, 1, rows(8, 2, 1, lambda y, i: 0x0F), pal2),
    "4bpp_5x2.bmp": bmp(5, 2, 4, rows(5, 2, 4, lambda y, i: (i * 0x13 + y) & 0xFF), pal16),
    "4bpp_clrused3.bmp": bmp(3, 2, 4, rows(3, 2, 4, lambda y, i: 0x12), pal16[:12], clr_used=3),
    "8bpp_4x2.bmp": bmp(4, 2, 8, rows(4, 2, 8, lambda y, i: i * 40 + y), pal256),
    "16bpp_555.bmp": bmp(3, 2, 16, rows(3, 2, 16, lambda y, i: i * 17 + y)),
    "16bpp_565.bmp": bmp(3, 2, 16, rows(3, 2, 16, lambda y, i: i * 29), compression=3,
                         masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
    "24bpp_3x2.bmp": bmp(3, 2, 24, rows(3, 2, 24, lambda y, i: (i * 37 + y * 11) & 0xFF)),
    "24bpp_core.bmp": bmp(2, 2, 24, rows(2, 2, 24, lambda y, i: i * 20), header=12),
    "1bpp_core.bmp": bmp(8, 1, 1, rows(8, 1, 1, lambda y, i: 0x3C), bytes([0, 0, 0, 255, 255, 255]), header=12),
    "32bpp_2x2.bmp": bmp(2, 2, 32, rows(2, 2, 32, lambda y, i: i * 30)),
    "32bpp_v5_bitfields.bmp": bmp(2, 1, 32, rows(2, 1, 32, lambda y, i: i * 31), compression=3, header=124,
                                  masks=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
    "24bpp_v4.bmp": bmp(2, 1, 24, rows(2, 1, 24, lambda y, i: 200 - i), header=108),
    "rle8.bmp": bmp(6, 3, 8, bytes([3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 2, 1, 1, 2, 2, 0, 0, 0, 1]), pal256[:16],
                    compression=1, clr_used=4),
    "rle4.bmp": bmp(7, 2, 4, bytes([5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 1, 0, 7, 0xAB, 0, 1]), pal16,
                    compression=2),
    "truncated_pixels.bmp": bmp(16, 16, 24, rows(16, 16, 24, lambda y, i: i))[:200],
    "truncated_palette.bmp": bmp(4, 4, 8, rows(4, 4, 8, lambda y, i: i), pal256)[:300],
    "huge_claim.bmp": bmp(100000, 100000, 24, b"\x11" * 64),
    "empty.bmp": b"",
    "not_bmp.bmp": b"This is a text file, not a picture.\n",
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
print(f"{len(seeds)} seeds in {os.path.normpath(out)}")
