#!/usr/bin/env python3
"""Writes small seed inputs for a fuzz target into a folder: odd pictures
for the readers and the trace (one pixel, one row, one column, thin
stripes, many colours, transparency), and small well-formed files for the
text readers. Made at run time, so no corpus is kept in the repository.
    fuzz/seeds.py TARGET FOLDER"""
import os
import struct
import sys
import zlib


def bmp(width, height, bits, rows, palette=None, alpha=False):
    """A bottom-up BMP of rows (a list of lists of ints: palette indices, or
    0xAARRGGBB words at 32 bits, 0xRRGGBB at 24), top row first."""
    stride = (width * bits + 31) // 32 * 4
    data = b""
    for row in reversed(rows):
        if bits == 32:
            raw = b"".join(struct.pack("<I", v) for v in row)
        elif bits == 24:
            raw = b"".join(struct.pack("<I", v)[:3] for v in row)
        else:
            acc = 0
            for v in row:
                acc = acc << bits | v
            pad = (8 - width * bits % 8) % 8
            acc <<= pad
            raw = acc.to_bytes((width * bits + 7) // 8, "big")
        data += raw + b"\0" * (stride - len(raw))
    palette = palette or []
    table = b"".join(struct.pack("<I", c) for c in palette)
    if alpha:  # a 108-byte header with bit-field masks, alpha included
        header = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3, len(data), 2835, 2835, 0,
                             0)
        header += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
        header += b"sRGB" + b"\0" * 48
    else:
        header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                             len(palette), 0)
    offset = 14 + len(header) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + table + data


def png(width, height, colour_type, rows, bit_depth=8, plte=None, trns=None):
    """A PNG of rows: lists of sample tuples (or indices for palette)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b""
    for row in rows:
        raw += b"\0"
        if colour_type == 3:
            acc = 0
            for v in row:
                acc = acc << bit_depth | v
            n = (width * bit_depth + 7) // 8
            acc <<= n * 8 - width * bit_depth
            raw += acc.to_bytes(n, "big")
        else:
            raw += bytes(s for px in row for s in px)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth,
                                                           colour_type, 0, 0, 0))
    if plte:
        out += chunk(b"PLTE", b"".join(struct.pack(">I", c)[1:] for c in plte))
    if trns:
        out += chunk(b"tRNS", trns)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


GREYS = [0x000000, 0xFFFFFF]
EIGHT = [0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF]


def pictures():
    s = {}
    s["one-pixel.bmp"] = bmp(1, 1, 8, [[0]], GREYS)
    s["one-row.bmp"] = bmp(64, 1, 4, [[x % 8 for x in range(64)]], EIGHT)
    # The longest row the trace target takes, in runs of three: at 4096
    # pixels once 3 s of scratch blocks shrinking and growing in the exact
    # trace.
    s["long-row.bmp"] = bmp(2048, 1, 1, [[x // 3 % 2 for x in range(2048)]], GREYS)
    s["one-column.bmp"] = bmp(1, 64, 1, [[y // 3 % 2] for y in range(64)], GREYS)
    s["stripes.bmp"] = bmp(32, 32, 1, [[x % 2 for x in range(32)] for _ in range(32)], GREYS)
    s["diagonal.bmp"] = bmp(24, 24, 4, [[(x == y) + 2 * (x + y == 23) for x in range(24)]
                                        for y in range(24)], EIGHT)
    s["checker.bmp"] = bmp(16, 16, 8, [[(x + y) % 2 * 3 for x in range(16)] for y in range(16)],
                           EIGHT)
    s["rings.bmp"] = bmp(31, 31, 8, [[max(abs(x - 15), abs(y - 15)) % 4 for x in range(31)]
                                     for y in range(31)], EIGHT)
    s["many-colours.bmp"] = bmp(16, 16, 24, [[(x * 16) << 16 | (y * 16) << 8 | (x ^ y) * 16
                                              for x in range(16)] for y in range(16)])
    s["alpha.bmp"] = bmp(12, 12, 32, [[(x * 23 & 0xFF) << 24 | 0x3366CC if y > 2 else 0x00FF0000
                                       for x in range(12)] for y in range(12)], alpha=True)
    s["alpha.png"] = png(8, 8, 6, [[(x * 32, y * 32, 128, (x * y * 4) & 0xFF) for x in range(8)]
                                   for y in range(8)])
    s["pal-trns.png"] = png(10, 6, 3, [[(x + y) % 4 for x in range(10)] for y in range(6)],
                            bit_depth=2, plte=[0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF],
                            trns=bytes([0, 255, 100]))
    s["grey-row.png"] = png(40, 1, 0, [[(x * 6,) for x in range(40)]])
    return s


def sprite(name, width, height, bits, mode, palette=0, mask_bits=None):
    """One sprite: its header, palette entries (two words each), image rows
    and, with mask_bits, mask rows after the image."""
    words = (width * bits + 31) // 32
    last = (width * bits - 1) % 32
    image = 44 + palette * 8
    row = words * 4
    mask = image + row * height if mask_bits else image
    body = b"".join(struct.pack("<II", 0x10203000 * (i + 1) & 0xFFFFFF00,
                                0x10203000 * (i + 1) & 0xFFFFFF00) for i in range(palette))
    body += bytes((x * 7 + y) & 0xFF for y in range(height) for x in range(row))
    if mask_bits:
        mrow = (width * mask_bits + 31) // 32 * 4
        body += bytes(0xF0 if (x + y) % 2 else 0xFF for y in range(height) for x in range(mrow))
    header = struct.pack("<I12sIIIIIII", 0, name, words - 1, height - 1, 0, last, image, mask, mode)
    data = header + body
    return struct.pack("<I", len(data)) + data[4:]


def sprite_file(sprites):
    """A sprite file: count, first offset, free offset (counted as in an
    area, 4 more than in the file), then the sprites."""
    data = b"".join(sprites)
    return struct.pack("<III", len(sprites), 16, 16 + len(data)) + data


def sprite_files():
    new = lambda kind: kind << 27 | 90 << 14 | 90 << 1 | 1  # a mode word: type and 90 dpi
    s = {}
    s["sprites-old-modes.spr"] = sprite_file([
        sprite(b"four", 8, 4, 4, 12), sprite(b"eight", 16, 8, 8, 15, palette=16, mask_bits=8),
        sprite(b"two", 5, 3, 2, 8, palette=4, mask_bits=2), sprite(b"one", 33, 2, 1, 0)])
    s["sprites-new-modes.spr"] = sprite_file([
        sprite(b"true", 6, 5, 32, new(6), mask_bits=1), sprite(b"rgb", 7, 3, 24, new(8)),
        sprite(b"high", 3, 3, 16, new(5), mask_bits=1), sprite(b"pal64", 4, 4, 8, new(4), palette=64)])
    s["sprites-empty.spr"] = sprite_file([])
    return s


def uninstall_scripts():
    """Uninstall scripts: every command, in both letter cases, with paths
    that are accepted and paths refused for each reason, registry operands
    of every shape, and line ends of every kind. Written with "/" for a
    backslash, to stay readable."""
    lines = ["file:C:/Program Files/Zarir/zarir.exe", "dir:C:/Program Files/Zarir/docs/",
             "dirw:C:/Program Files/Zarir", "link:C:/Users/Public/Desktop/Zarir.lnk",
             "FILE://server/share/dir/file.txt", "Dir://server/share",
             "key:HKCU/Software/Zarir/Settings/Error", "key:HKEY_LOCAL_MACHINE/Software/Zarir/",
             "key:HKCU//", "key:HKCU", "dir:C:/a/../b", "file:relative/path", "file:C:name",
             "file:C:/name. ", 'file:C:/with "quote"/and//', "file://?/C:/x",
             "file:C:/" + "n" * 300, "unknown:line", "dirw:"]
    script = [line.replace("/", "\\").encode() for line in lines]
    s = {}
    s["uninstall-unix.txt"] = b"\n".join(script) + b"\n"
    s["uninstall-dos.txt"] = b"\r\n".join(script[:8]) + b"\r\n\x00\x1a"
    s["uninstall-odd.txt"] = b"file:C:\\a\tb\x7f\xe9\\c\x01dir:D:\\" + b"file:C:\\x\xff"
    return s


def help_files():
    """Help files: several controls, the window itself, escapes, tabs,
    comments, a window named twice, a line that ends the loading."""
    s = {}
    s["help-plain.txt"] = (b"// comment\nBitmap,-1:Bitmap image\nSettings,1010,1031:Two controls\n"
                           b"\tSettings , 2 :\tIndented|Mline|!two\n\nVector,254:Any control\n"
                           b"Unknown,5:skipped\nBitmap,7:Back to the first window\n")
    s["help-stop.txt"] = b"Settings,1,2,3\nSettings,4:never read\n"
    s["help-long.txt"] = b"Info," + b",".join(b"%d" % i for i in range(600)) + b":" + b"x" * 900
    s["help-escapes.txt"] = b"Quit,-1:|!|?|@|[|!|M|\nSaveAs,255:|"
    return s


def messages_input(text, file, capacity):
    """The messages target's input: the text to expand (ended by a
    backslash and another character), the file, then the capacity in the
    last two bytes (the fuzzer reads numbers from the end)."""
    return text.replace(b"\\", b"\\\\") + b"\\;" + file + struct.pack("<H", capacity - 1)


def messages_files(root):
    s = {}
    file = b"// tokens\nA:alpha\nB:{A} and {A}\nC:{C} refers to itself\nE:\nD:{B}{B}{B}{B}\n"
    s["messages-nested.bin"] = messages_input(b"{D} {C} {{A}} {E}{E} {A", file, 200)
    s["messages-small.bin"] = messages_input(b"{B}", file, 6)
    s["messages-chain.bin"] = messages_input(
        b"{T0}", b"".join(b"T%d:{T%d}{T%d}\n" % (i, i + 1, i + 1) for i in range(70)), 1024)
    with open(os.path.join(root, "resources", "Messages.txt"), "rb") as f:
        s["messages-program.bin"] = messages_input(b"{EME} {ERD} {ENOE}", f.read(), 256)
    return s


def main():
    target, folder = sys.argv[1], sys.argv[2]
    seeds = {}
    if target in ("fuzz_bmp", "fuzz_image", "fuzz_trace"):
        seeds = {k: v for k, v in pictures().items()
                 if target != "fuzz_bmp" or k.endswith(".bmp")}
    elif target == "fuzz_sprites":
        seeds = sprite_files()
    elif target == "fuzz_uninstall":
        seeds = uninstall_scripts()
    elif target == "fuzz_help":
        seeds = help_files()
    elif target == "fuzz_messages":
        seeds = messages_files(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
