#!/usr/bin/env python3
"""Draws the uninstaller's icon: a grey box with a red cross over it, as
32x32 and 16x16 images in the 16 standard colours. Writes an .ico file.

Usage: scripts/make_uninstall_icon.py resources/uninstall/uninstall.ico
"""
import struct
import sys

# The 16 standard colours, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREY, LIGHT_GREY, RED, WHITE, DARK_RED, TEAL = 0, 8, 7, 9, 15, 1, 6
CLEAR = None


def draw(size):
    """Rows top first; each pixel a palette index or CLEAR."""
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour

    # The installed program: a box with a lid, outlined in black.
    fill(4, 10, 26, 30, BLACK)
    fill(5, 11, 25, 29, LIGHT_GREY)
    fill(5, 11, 25, 14, WHITE)
    fill(2, 6, 28, 11, BLACK)
    fill(3, 7, 27, 10, TEAL)
    fill(5, 26, 25, 29, DARK_GREY)
    # A red cross over the lower right: the removal.
    width = max(2, int(3 * s + 0.5))
    lo, hi = int(14 * s), size - 1
    for i in range(lo, hi + 1):
        for d in range(width):
            for x, y in ((i + d - width // 2, i), (hi + lo - i + d - width // 2, i)):
                if 0 <= x < size:
                    px[y][x] = DARK_RED if d in (0, width - 1) and width > 2 else RED
    return px


def bmp_image(size, draw_pixels=None):
    """One icon image: rows top first from draw_pixels(size) (default: the
    uninstaller's drawing), each pixel a palette index or CLEAR."""
    px = (draw_pixels or draw)(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for row in reversed(px):  # bottom row first
        nibbles = [0 if p is CLEAR else p for p in row]
        data = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor_rows.append(data.ljust(xor_stride, b'\0'))
        mask = bytearray(and_stride)
        for x, p in enumerate(row):
            if p is CLEAR:
                mask[x // 8] |= 0x80 >> (x % 8)
        and_rows.append(bytes(mask))
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def write_icon(path, draw_pixels=None):
    """An .ico file of the drawing at 32x32 and 16x16."""
    images = [bmp_image(32, draw_pixels), bmp_image(16, draw_pixels)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, img in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(img), offset)
        offset += len(img)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


def main():
    write_icon(sys.argv[1])


if __name__ == '__main__':
    main()
