#!/usr/bin/python3
# A real consumer reads our files: zarir-trace traces a bitmap, a consumer
# renders the result to PNG at the bitmap's size over a white page, and the
# render is compared with the bitmap pixel by pixel.
#
# Usage: render_compare.py [--exact] [--format emf|svg] ZARIR_TRACE INPUT.bmp REFERENCE.png WORK_DIR
# REFERENCE.png holds the same pixels as INPUT.bmp. An EMF is rendered by
# Inkscape, an SVG by rsvg-convert (the default format is EMF).
#
# The default trace smooths the region edges: most pixels away from them
# must have the bitmap's colour. The exact trace promises every pixel
# centre its own colour, giving up a curve where it would move a quarter of
# any pixel, so rendered with anti-aliasing:
# - every pixel keeps more than half of its own colour: it differs from the
#   bitmap by at most half the largest difference between its colour and
#   the colours it can be blended with (its 8 neighbours' and the white page
#   beneath regions that enclose nothing; measured on the kept pictures at
#   most 0.41 of it, in pixels along curves);
# - at least 95 % of the pixels are exactly the bitmap's colour (measured
#   96 to 100 %; every pixel off a curve is).
import os, subprocess, sys

import numpy as np
from PIL import Image

args = sys.argv[1:]
exact = "--exact" in args
if exact:
    args.remove("--exact")
fmt = "emf"
if "--format" in args:
    at = args.index("--format")
    fmt = args[at + 1]
    del args[at:at + 2]
tracer, source, reference, work = args
os.makedirs(work, exist_ok=True)
traced = os.path.join(work, "traced." + fmt)
png = os.path.join(work, "rendered.png")
for stale in (traced, png):
    if os.path.exists(stale):
        os.remove(stale)

subprocess.run([tracer] + (["--exact"] if exact else []) + ["--format", fmt, "-o", traced, source],
               check=True)
want = np.asarray(Image.open(reference).convert("RGB")).astype(int)
height, width = want.shape[:2]
if fmt == "svg":
    subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-b", "white",
                    "-o", png, traced], check=True)
else:
    env = dict(os.environ, HOME=work)  # Inkscape keeps its settings there
    subprocess.run(["inkscape", traced, "--export-type=png", "--export-filename=" + png,
                    "--export-width=%d" % width, "--export-height=%d" % height,
                    "--export-background=white", "--export-background-opacity=1"],
                   check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
drawn = Image.open(png).convert("RGBA")
page = Image.new("RGBA", drawn.size, (255, 255, 255, 255))
page.alpha_composite(drawn)
got = np.asarray(page.convert("RGB")).astype(int)
assert got.shape == want.shape, (got.shape, want.shape)
difference = np.abs(got - want).max(axis=2)  # largest channel difference

if not exact:
    # Interior pixels: the pixel and its 8 neighbours have one colour in the
    # source. Anti-aliasing and the fitted outlines only move region edges.
    same = np.ones((height - 2, width - 2), dtype=bool)
    centre = want[1:-1, 1:-1]
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            same &= (want[1 + dy:height - 1 + dy, 1 + dx:width - 1 + dx] == centre).all(axis=2)
    close = (np.abs(got[1:-1, 1:-1] - centre) <= 8).all(axis=2)
    interior = same.sum()
    matching = (close & same).sum()
    share = matching / max(interior, 1)
    print("%d of %d interior pixels match (%.1f%%)" % (matching, interior, 100 * share))
    sys.exit(0 if interior > 0 and share >= 0.90 else 1)

# The largest difference a pixel's colour has from what it may be blended
# with: its neighbours (the picture's border repeats itself) and white.
padded = np.pad(want, ((1, 1), (1, 1), (0, 0)), mode="edge")
reach = np.abs(255 - want).max(axis=2)
for dy in (-1, 0, 1):
    for dx in (-1, 0, 1):
        neighbour = padded[1 + dy:1 + dy + height, 1 + dx:1 + dx + width]
        reach = np.maximum(reach, np.abs(neighbour - want).max(axis=2))
blend = difference / np.maximum(reach, 1)
exact_share = (difference == 0).mean()
worst = np.unravel_index(np.argmax(blend), blend.shape)
print("%.2f%% of the pixels exact; largest blend %.3f at x %d y %d (%s drawn as %s)" %
      (100 * exact_share, blend.max(), worst[1], worst[0], want[worst].tolist(), got[worst].tolist()))
bad = blend > 0.5
for y, x in list(zip(*np.nonzero(bad)))[:10]:
    print("pixel x %d y %d: %s drawn as %s" % (x, y, want[y, x].tolist(), got[y, x].tolist()))
sys.exit(0 if not bad.any() and exact_share >= 0.95 else 1)
