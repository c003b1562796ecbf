#!/usr/bin/env python3
"""Writes the PNG, JPEG and GIF fuzzers' seed corpora: tiny files of every colour type, bit depth
and layout the readers know, and a few broken ones. Needs Pillow (python3-pil); run once, the files
are checked in under tests/data/fuzz-seeds-png, -jpeg and -gif."""
import io
import os
import sys

from PIL import Image

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "data")


def pattern(mode, size, palette=None):
    im = Image.new(mode, size)
    w, h = size
    bands = len(im.getbands())
    for y in range(h):
        for x in range(w):
            v = (x * 37 + y * 91) % 256
            if mode == "P":
                im.putpixel((x, y), (x + y) % (len(palette) // 3))
            elif mode == "1":
                im.putpixel((x, y), (x ^ y) & 1)
            elif mode == "I;16":
                im.putpixel((x, y), v * 257 + x)
            elif bands == 1:
                im.putpixel((x, y), v)
            else:
                im.putpixel((x, y), tuple((v + 60 * i) % 256 for i in range(bands)))
    if palette:
        im.putpalette(palette)
    return im


def save(im, **kw):
    out = io.BytesIO()
    im.save(out, **kw)
    return out.getvalue()


pal2 = [0, 0, 0, 255, 255, 255]
pal5 = [10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200, 90, 90, 90]
pal40 = [c for i in range(40) for c in (i * 6, 255 - i * 6, i)]
png = {
    "grey1.png": save(pattern("1", (9, 3)), format="PNG"),
    "grey4.png": save(pattern("L", (5, 3)), format="PNG", bits=4),
    "grey8.png": save(pattern("L", (6, 2)), format="PNG"),
    "grey16.png": save(pattern("I;16", (3, 2)), format="PNG"),
    "grey_alpha.png": save(pattern("LA", (4, 2)), format="PNG"),
    "rgb.png": save(pattern("RGB", (5, 4)), format="PNG"),
    "rgba.png": save(pattern("RGBA", (4, 3)), format="PNG"),
    "rgb_interlaced.png": save(pattern("RGB", (9, 9)), format="PNG", interlace=1),
    "palette2.png": save(pattern("P", (10, 2), pal2), format="PNG", bits=1),
    "palette5_trns.png": save(pattern("P", (6, 3), pal5), format="PNG", transparency=bytes([255, 0, 128])),
    "palette40.png": save(pattern("P", (7, 2), pal40), format="PNG"),
    "rgb_key.png": save(pattern("RGB", (3, 3)), format="PNG", transparency=(37, 97, 157)),
}
png["truncated.png"] = png["rgb.png"][:60]
jpeg = {
    "ycbcr.jpg": save(pattern("RGB", (16, 16)), format="JPEG", quality=80),
    "ycbcr_420_odd.jpg": save(pattern("RGB", (13, 9)), format="JPEG", quality=60, subsampling=2),
    "grey.jpg": save(pattern("L", (8, 8)), format="JPEG"),
    "cmyk.jpg": save(pattern("CMYK", (8, 8)), format="JPEG"),
    "progressive.jpg": save(pattern("RGB", (24, 16)), format="JPEG", progressive=True),
    "restart.jpg": save(pattern("RGB", (32, 8)), format="JPEG", restart_marker_blocks=1),
}
jpeg["truncated.jpg"] = jpeg["ycbcr.jpg"][: len(jpeg["ycbcr.jpg"]) // 2]
gif = {
    "two_colours.gif": save(pattern("P", (10, 3), pal2), format="GIF"),
    "five_colours_transparent.gif": save(pattern("P", (6, 4), pal5), format="GIF", transparency=1),
    "forty_colours.gif": save(pattern("P", (7, 3), pal40), format="GIF"),
    "interlaced.gif": save(pattern("P", (9, 9), pal5), format="GIF", interlace=True),
    "animated.gif": save(pattern("P", (4, 4), pal5), format="GIF", save_all=True,
                         append_images=[pattern("P", (4, 4), pal2)], duration=100, loop=0),
}
gif["truncated.gif"] = gif["forty_colours.gif"][:40]
for folder, files in (("fuzz-seeds-png", png), ("fuzz-seeds-jpeg", jpeg), ("fuzz-seeds-gif", gif)):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(root, folder, name), "wb") as f:
            f.write(data)
    print(f"{len(files)} seeds in {os.path.normpath(os.path.join(root, folder))}")
