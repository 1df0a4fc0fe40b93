#!/usr/bin/python3
# A real consumer reads our metafile: zarir-trace traces a bitmap into an EMF,
# Inkscape renders the EMF to PNG at the bitmap's size, and most pixels away
# from region edges must have the bitmap's colour.
#
# Usage: render_compare.py ZARIR_TRACE INPUT.bmp REFERENCE.png WORK_DIR
# REFERENCE.png holds the same pixels as INPUT.bmp.
import os, subprocess, sys

import numpy as np
from PIL import Image

tracer, source, reference, work = sys.argv[1:5]
os.makedirs(work, exist_ok=True)
emf = os.path.join(work, "traced.emf")
png = os.path.join(work, "rendered.png")
for stale in (emf, png):
    if os.path.exists(stale):
        os.remove(stale)

subprocess.run([tracer, "-o", emf, source], check=True)
want = np.asarray(Image.open(reference).convert("RGB")).astype(int)
height, width = want.shape[:2]
env = dict(os.environ, HOME=work)  # Inkscape keeps its settings there
subprocess.run(["inkscape", emf, "--export-type=png", "--export-filename=" + png,
                "--export-width=%d" % width, "--export-height=%d" % height,
                "--export-background=white", "--export-background-opacity=1"],
               check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
got = np.asarray(Image.open(png).convert("RGB")).astype(int)
assert got.shape == want.shape, (got.shape, want.shape)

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
