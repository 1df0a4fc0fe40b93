#!/usr/bin/python3
# Prints the reference rows of test_bmp.cpp: for each picture of the BMP
# suite's good set, a hash of its pixels as ImageMagick decodes them (top row
# first, red, green, blue bytes; for 16-bit files each channel cut to its top
# five bits, the precision the reader keeps). Run by hand when the suite
# changes: needs ImageMagick's convert.
import subprocess, sys, os

def fnv(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h

suite = sys.argv[1]
for folder in ("g",):
    for name in sorted(os.listdir(os.path.join(suite, folder))):
        path = os.path.join(suite, folder, name)
        ident = subprocess.run(["identify", "-format", "%w %h", path],
                               capture_output=True, text=True).stdout.split()
        rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
        sixteen = "rgb16" in name
        if sixteen:
            rgb = bytes(b >> 3 for b in rgb)
        print('    {"%s/%s", %s, %s, %d, 0x%08Xu},' % (folder, name, ident[0], ident[1],
                                                     1 if sixteen else 0, fnv(rgb)))
