#!/usr/bin/env python3
# Writes the icon files of the icon loader's test programs, 32x32 each:
#   monochrome.ico  one bit a pixel, so the icon has no colour bitmap
#   masked.ico      24-bit colour without alpha (B,G,R = 10,20,30), its left half
#                   transparent through the AND mask
# usage: make_test_icons.py OUT_FOLDER
import os
import struct
import sys

SIDE = 32


def icon_file(bits_per_pixel, colour_rows, palette=b''):
    mask_row = bytes([0xFF, 0xFF, 0x00, 0x00])  # left 16 pixels transparent
    image = struct.pack('<IiiHHIIiiII', 40, SIDE, SIDE * 2, 1, bits_per_pixel, 0, 0, 0, 0, 0, 0)
    image += palette + b''.join(colour_rows) + mask_row * SIDE
    header = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIDE, SIDE, 2 if bits_per_pixel == 1 else 0, 0, 1, bits_per_pixel,
                         len(image), 6 + 16)
    return header + entry + image


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    mono_rows = [bytes([0xAA, 0x55, 0xAA, 0x55])] * SIDE
    with open(os.path.join(out, 'monochrome.ico'), 'wb') as f:
        f.write(icon_file(1, mono_rows, palette=b'\x00\x00\x00\x00\xff\xff\xff\x00'))
    colour_rows = [bytes([10, 20, 30]) * SIDE] * SIDE  # 96 bytes: already a multiple of 4
    with open(os.path.join(out, 'masked.ico'), 'wb') as f:
        f.write(icon_file(24, colour_rows))


main()
