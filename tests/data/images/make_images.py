#!/usr/bin/python3
"""Writes the image fixtures of the feature tests into this folder.

Run with /usr/bin/python3 from any folder. The header-only files are written
byte by byte with struct; real.jpg, real.png and the two GIFs are encoded by
Pillow (python3-pil), which the tests themselves do not need.
"""
import os
import struct

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


# A PNG cut after the IHDR width and height: exactly 24 bytes, 300 x 200.
write("header24.png", b"\x89PNG\r\n\x1a\n" + struct.pack(">I4sII", 13, b"IHDR", 300, 200))

# A BMP with a 40-byte info header, 16 wide, -16 high (top-down), 24 bits.
row = 16 * 3
pixels = b"\x00" * (row * 16)
info = struct.pack("<IiiHHIIiiII", 40, 16, -16, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
write("topdown_16x-16.bmp", b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels)

# A BMP of 10 x 10 at 24 bits with a 108-byte info header whose image size
# field is 0: its rows need 320 bytes, so it is not taken as a BMP.
info108 = struct.pack("<IiiHHIIiiII", 108, 10, 10, 1, 24, 0, 0, 2835, 2835, 0, 0) + b"\x00" * 68
pixels = b"\x00" * (32 * 10)
write("v4_size0.bmp", b"BM" + struct.pack("<IHHI", 14 + 108 + len(pixels), 0, 0, 122) + info108 + pixels)


def tiff(order, entries):
    """A TIFF header and one directory of (tag, type, count, value) entries."""
    sig = b"II" if order == "<" else b"MM"
    head = sig + struct.pack(order + "HI", 42, 8)
    ifd = struct.pack(order + "H", len(entries))
    for tag, typ, count, value in entries:
        ifd += struct.pack(order + "HHII", tag, typ, count, value)
    return head + ifd + struct.pack(order + "I", 0)


# Little-endian: height (257) first, width (256) third.
write("le_height_first.tif", tiff("<", [(257, 4, 1, 48), (258, 3, 1, 8), (256, 4, 1, 64)]))
# The same directory big-endian ("MM").
write("big_endian.tif", tiff(">", [(257, 4, 1, 48), (258, 3, 1, 8), (256, 4, 1, 64)]))

# An icon whose first entry has width byte 0 (256 wide) and height 32.
write("width0.ico", struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 32, 0, 0, 1, 32, 40, 22))

# Three bytes: too short for any image file.
write("three_bytes.bin", b"\x89PN")

# Encoded images.
Image.new("RGB", (7, 5), (200, 30, 30)).save(os.path.join(here, "real.jpg"), "JPEG", quality=90)
Image.new("RGB", (101, 40), (30, 120, 200)).save(os.path.join(here, "real.png"), "PNG")
# Two GIFs of 4 x 4 with the same header and byte count but other pixels.
Image.new("P", (4, 4), 1).save(os.path.join(here, "plain_a.gif"), "GIF")
Image.new("P", (4, 4), 2).save(os.path.join(here, "plain_b.gif"), "GIF")
