#!/usr/bin/python3
# Transparent areas stay clear in what real consumers draw: a picture of two
# rings round a transparent centre with an island in it, on a transparent
# ground, is written here as a PNG (tRNS) or a GIF (transparent index),
# traced by zarir-trace, rendered at its size with no page beneath it
# (Inkscape for an EMF, rsvg-convert for an SVG) and compared pixel by pixel.
#
# Usage: transparent_compare.py [--exact] --format emf|svg --picture png|gif ZARIR_TRACE WORK_DIR
#
# The default trace: a pixel three pixels inside its region (the 7 x 7 block
# round it of one index) is clear where the picture is and its own colour,
# opaque, elsewhere; nearer the edges the outlines, through the pixels'
# corners and fitted, may move by a pixel and a half. The exact trace: every pixel keeps more than half of its own: a
# clear pixel is drawn less than half opaque, every other more than half.
import os, subprocess, sys

import numpy as np
from PIL import Image

args = sys.argv[1:]
exact = "--exact" in args
if exact:
    args.remove("--exact")
at = args.index("--format")
fmt = args[at + 1]
del args[at:at + 2]
at = args.index("--picture")
kind = args[at + 1]
del args[at:at + 2]
tracer, work = args
os.makedirs(work, exist_ok=True)

W, H = 96, 72
COLOURS = [(0, 0, 0), (0xD0, 0x30, 0x20), (0x20, 0x50, 0xC0), (0xF0, 0xC0, 0x30)]
CLEAR = 0


def index(x, y):
    # Squares in two corners: the drawing spans the picture, so the default
    # EMF's bounds (those of what it draws) are the picture's, as Inkscape,
    # which places the drawing by them, needs.
    if (x < 5 and y < 5) or (x >= W - 5 and y >= H - 5):
        return 3
    d = (x - 47.5) ** 2 + (y - 35.5) ** 2
    if d < 7 ** 2:
        return 3  # the island, in the clear centre
    if d < 14 ** 2:
        return CLEAR
    if d < 22 ** 2:
        return 2
    if d < 30 ** 2:
        return 1
    return CLEAR  # the ground, at every edge


want = np.array([[index(x, y) for x in range(W)] for y in range(H)])
picture = Image.new("P", (W, H))
picture.putpalette([c for rgb in COLOURS for c in rgb])
picture.putdata([int(v) for v in want.flatten()])
source = os.path.join(work, "rings." + kind)
picture.save(source, transparency=CLEAR)

traced = os.path.join(work, "traced." + fmt)
png = os.path.join(work, "rendered.png")
for stale in (traced, png):
    if os.path.exists(stale):
        os.remove(stale)
subprocess.run([tracer] + (["--exact"] if exact else []) + ["--format", fmt, "-o", traced, source],
               check=True)
if fmt == "svg":
    subprocess.run(["rsvg-convert", "-w", str(W), "-h", str(H), "-o", png, traced], check=True)
else:
    env = dict(os.environ, HOME=work)  # Inkscape keeps its settings there
    subprocess.run(["inkscape", traced, "--export-type=png", "--export-filename=" + png,
                    "--export-width=%d" % W, "--export-height=%d" % H,
                    "--export-background-opacity=0"],
                   check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
got = np.asarray(Image.open(png).convert("RGBA")).astype(int)
assert got.shape[:2] == want.shape, (got.shape, want.shape)
alpha = got[:, :, 3]
colour = np.array(COLOURS)[want]
clear = want == CLEAR

if exact:
    checked = np.ones(want.shape, dtype=bool)
    bad = np.where(clear, alpha >= 128, alpha < 128)
else:
    checked = np.zeros(want.shape, dtype=bool)
    inner = np.ones((H - 6, W - 6), dtype=bool)
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            inner &= want[3 + dy:H - 3 + dy, 3 + dx:W - 3 + dx] == want[3:-3, 3:-3]
    checked[3:-3, 3:-3] = inner
    wrong_colour = (np.abs(got[:, :, :3] - colour) > 8).any(axis=2) | (alpha < 247)
    bad = checked & np.where(clear, alpha > 8, wrong_colour)
print("%d pixels checked (%d clear), %d wrong" %
      (checked.sum(), (checked & clear).sum(), (bad & checked).sum()))
for y, x in list(zip(*np.nonzero(bad & checked)))[:10]:
    print("pixel x %d y %d: index %d drawn as %s" % (x, y, want[y, x], got[y, x].tolist()))
# The centre, the ground and the island must all have been looked at.
assert (checked & clear).sum() > 100 and (checked & (want == 3)).sum() > 0, "too few checked"
sys.exit(1 if (bad & checked).any() else 0)
