#!/usr/bin/env python3
"""Draws the tracer's icon and its two pointer shapes and writes them as .ico
and .cur files:

  zarir.ico   a checkered bitmap turning into a smooth red curve, 32x32 and
              16x16 in the 16 standard colours
  hand.cur    a pointing hand, hot spot at the finger's tip (links)
  splith.cur  a vertical double bar with arrows left and right, hot spot in
              the middle (the divider between the panes)

Usage: scripts/make_tracer_resources.py resources/tracer
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_uninstall_icon import write_icon  # noqa: E402  the same .ico writer
BLACK, DARK_RED, NAVY, LIGHT_GREY, DARK_GREY, RED, YELLOW, BLUE, WHITE = 0, 1, 4, 7, 8, 9, 11, 12, 15
CLEAR = None


def icon_pixels(size):
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]
    # The bitmap: a framed square of coarse pixels on the left half.
    for y in range(int(3 * s), int(29 * s)):
        for x in range(int(2 * s), int(30 * s)):
            px[y][x] = BLACK
    for y in range(int(4 * s), int(28 * s)):
        for x in range(int(3 * s), int(29 * s)):
            cell = (int(x / (4 * s)) + int(y / (4 * s))) % 2
            px[y][x] = (LIGHT_GREY if cell else WHITE) if x < 16 * s else WHITE
    # The traced shape: a filled wave across the right half, drawn smooth.
    for x in range(int(3 * s), int(29 * s)):
        top = 16 * s + 6 * s * math.sin((x / s - 3) / 26.0 * 2 * math.pi)
        for y in range(int(top), int(28 * s)):
            px[y][x] = RED if x >= 16 * s else DARK_GREY
        ty = int(top)
        if 0 <= ty < size:
            px[ty][x] = DARK_RED
    return px


# Pointer shapes as text: '#' black, '.' white, anything else clear.
HAND = """
      ##
     #..#
     #..#
     #..#
     #..#
     #..###
     #..#..##
     #..#..#.##
  ## #..#..#..#
 #..##..#..#..#
 #...#........#
  #...........#
  #...........#
   #..........#
   #.........#
    #........#
    #.......#
     #......#
     #......#
     ########
"""

SPLIT = """
      ## ##
      #.#.#
      #.#.#
      #.#.#
    # #.#.# #
   ## #.#.# ##
  #.###.#.###.#
 #.....#.#.....#
#......#.#......#
 #.....#.#.....#
  #.###.#.###.#
   ## #.#.# ##
    # #.#.# #
      #.#.#
      #.#.#
      #.#.#
      ## ##
"""


def cursor_image(art):
    lines = [l for l in art.split('\n')[1:-1]]
    size = 32
    grid = [[CLEAR] * size for _ in range(size)]
    for y, line in enumerate(lines):
        for x, ch in enumerate(line):
            if ch == '#':
                grid[y][x] = 0
            elif ch == '.':
                grid[y][x] = 1
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    xor_rows, and_rows = [], []
    for row in reversed(grid):
        xor = bytearray(4)
        mask = bytearray(4)
        for x, p in enumerate(row):
            if p is CLEAR:
                mask[x // 8] |= 0x80 >> (x % 8)
            elif p == 1:
                xor[x // 8] |= 0x80 >> (x % 8)
        xor_rows.append(bytes(xor))
        and_rows.append(bytes(mask))
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def write_cursor(path, art, hot_x, hot_y):
    img = cursor_image(art)
    out = struct.pack('<HHH', 0, 2, 1)
    out += struct.pack('<BBBBHHII', 32, 32, 2, 0, hot_x, hot_y, len(img), 22)
    out += img
    with open(path, 'wb') as f:
        f.write(out)


def main():
    folder = sys.argv[1]
    write_icon(os.path.join(folder, 'zarir.ico'), icon_pixels)
    write_cursor(os.path.join(folder, 'hand.cur'), HAND, 6, 1)
    write_cursor(os.path.join(folder, 'splith.cur'), SPLIT, 8, 8)


if __name__ == '__main__':
    main()
