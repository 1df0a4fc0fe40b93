#!/usr/bin/python3
"""Makes the small pictures of tests/data/decode and prints the rows of the
table in tests/formats/test_image.cpp.

PNG, GIF and BMP files are written here, byte by byte, from known pixels, so
every colour type, depth, interlacing and transparency the decoders must
handle is there; JPEG files are made by ImageMagick from a picture of flat
8 x 8 blocks. Each file is then decoded by ImageMagick (the real one,
convert-im6.q16, not a stand-in) and must give the pixels it was written
from, so the expected values come from an independent decoder too.

Expected pixels follow the program's reading rules: 16-bit samples become
(v * 255 + 32767) / 65535, grey of d bits v * 255 / (2^d - 1), gamma is
ignored, and a PNG tRNS colour or a GIF transparent index has alpha 0.

Run it again only to change the pictures; the files are kept in the repo.
"""
import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "tests", "data", "decode")
MAGICK = "/usr/bin/convert-im6.q16"

W, H = 13, 11  # odd sizes: every interlace pass and row padding is exercised

# The ring: background, a ring, and a centre that is transparent where the
# format can say so (its colour stays CENTRE, with alpha 0).
BACK, RING, CENTRE = (0x20, 0x60, 0xA0), (0xF0, 0x80, 0x10), (0x40, 0xC0, 0x50)


def ring_index(x, y):
    d = (2 * x - (W - 1)) ** 2 + (2 * y - (H - 1)) ** 2  # 4 x squared distance
    if d <= 4 * 2 ** 2:
        return 2
    if d <= 4 * 4 ** 2:
        return 1
    return 0


def to8(v):
    return (v * 255 + 32767) // 65535


# ---------------------------------------------------------------- writers

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """A row of sample values at depth bits: bits packed most significant
    first, 16-bit samples big-endian."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, n = bytearray(), 0, 0
    for s in samples:
        acc = acc << depth | s
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def png_file(w, h, depth, colour_type, pixel, palette=None, trns=None, interlace=False,
             extra=b""):
    """pixel(x, y) gives the tuple of samples of the pixel."""
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, w, dx))
        if not xs:
            continue
        for y in range(y0, h, dy):
            samples = [s for x in xs for s in pixel(x, y)]
            raw += b"\0" + pack_row(samples, depth)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 1 if interlace else 0)
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra
    if palette:
        data += png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += png_chunk(b"tRNS", trns)
    return data + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b"")


def lzw_literals(indices, bits):
    """GIF image data that is all literal codes, with a clear code before
    the table would grow, so the code size never changes: valid, simple."""
    m = max(2, bits)
    clear, end = 1 << m, (1 << m) + 1
    size = m + 1
    codes, run = [clear], 0
    for i in indices:
        if run == (1 << m) - 2:
            codes.append(clear)
            run = 0
        codes.append(i)
        run += 1
    codes.append(end)
    out, acc, n = bytearray(), 0, 0
    for c in codes:
        acc |= c << n
        n += size
        while n >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 0xFF)
    blocks = bytearray([m])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def gif_table(colours, bits):
    table = list(colours) + [(0, 0, 0)] * ((1 << bits) - len(colours))
    return b"".join(bytes(c) for c in table)


def gif_frame(w, h, index, bits, local=None, transparent=None, interlace=False, left=0, top=0):
    out = b""
    if transparent is not None:
        out += b"\x21\xF9\x04" + bytes([1]) + b"\0\0" + bytes([transparent]) + b"\0"
    packed = (0x40 if interlace else 0) | ((0x80 | (bits - 1)) if local else 0)
    out += b"\x2C" + struct.pack("<HHHHB", left, top, w, h, packed)
    if local:
        out += gif_table(local, bits)
    rows = list(range(h))
    if interlace:
        rows = (list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) +
                list(range(1, h, 2)))
    return out + lzw_literals([index(x, y) for y in rows for x in range(w)], bits)


def gif_file(w, h, frames, global_colours=None, bits=2):
    packed = (0x80 | (bits - 1)) if global_colours else 0
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, packed, 0, 0)
    if global_colours:
        out += gif_table(global_colours, bits)
    return out + b"".join(frames) + b"\x3B"


def bmp_v5_32(w, h, argb):
    """A 32-bit BMP with a 124-byte header and bit fields giving an alpha
    mask; rows bottom first."""
    rows = b"".join(struct.pack("<%dI" % w, *[argb(x, y) for x in range(w)])
                    for y in reversed(range(h)))
    header = struct.pack("<IiiHHIIiiII", 124, w, h, 1, 32, 3, len(rows), 2835, 2835, 0, 0)
    header += struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    header += b"BGRs" + b"\0" * (124 - len(header) - 4)
    offset = 14 + len(header)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + header + rows


def bmp_8(w, h, palette, index):
    stride = (w + 3) & ~3
    rows = b"".join(bytes(index(x, y) for x in range(w)) + b"\0" * (stride - w)
                    for y in reversed(range(h)))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 0, 0, len(palette), 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + len(header) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + header + table + rows


# ---------------------------------------------------------------- the pictures

def grey_pattern(depth):
    return lambda x, y: (x * 5 + y * 3) & ((1 << depth) - 1)


def varied16(x, y, c):
    # Values whose 8-bit rounding differs from keeping the high byte (0xFF00
    # gives 254, 0x00FF gives 1) among others.
    special = [0xFF00, 0x00FF, 0x8000, 0x7F7F, 0xFFFF, 0x0000, 0x0080, 0x0081]
    return special[(x + 2 * y + 3 * c) % 8] if (x + y) % 3 == 0 else (x * 4999 + y * 7919 + c * 104729) & 0xFFFF


PALETTE8 = [((i * 37) & 0xFF, (i * 91 + 7) & 0xFF, (i * 53 + 200) & 0xFF) for i in range(200)]
RING_COLOURS = [BACK, RING, CENTRE]


def ring_rgba(x, y):
    k = ring_index(x, y)
    return RING_COLOURS[k] + ((0,) if k == 2 else (255,))


def make():
    """{name: (bytes, expected argb list or None, description, frame bits,
    palette count, alpha flag)}; expected None for JPEG and error cases."""
    files = {}

    def add(name, data, argb=None, bits=32, count=0, alpha=0):
        files[name] = (data, argb, bits, count, alpha)

    def grid(fn, w=W, h=H):
        return [fn(x, y) for y in range(h) for x in range(w)]

    # PNG grey of 1 to 8 bits: palette frames of the same depth.
    for d in (1, 2, 4, 8):
        g = grey_pattern(d)
        top = (1 << d) - 1
        ramp = lambda v: 255 << 24 | (v * 255 // top) * 0x010101
        add("png-grey%d.png" % d, png_file(W, H, d, 0, lambda x, y: (g(x, y),)),
            grid(lambda x, y: ramp(g(x, y))), d, 1 << d)
    g = grey_pattern(1)
    add("png-grey1-interlaced.png", png_file(W, H, 1, 0, lambda x, y: (g(x, y),), interlace=True),
        grid(lambda x, y: 255 << 24 | g(x, y) * 0xFFFFFF), 1, 2)
    g8 = grey_pattern(8)
    key = g8(3, 2)
    add("png-grey8-trns.png",
        png_file(W, H, 8, 0, lambda x, y: (g8(x, y),), trns=struct.pack(">H", key)),
        grid(lambda x, y: (0 if g8(x, y) == key else 255) << 24 | g8(x, y) * 0x010101), 8, 256, 1)
    # 16-bit grey: 32-bit frames.
    add("png-grey16.png", png_file(W, H, 16, 0, lambda x, y: (varied16(x, y, 0),)),
        grid(lambda x, y: 255 << 24 | to8(varied16(x, y, 0)) * 0x010101))
    key16 = varied16(4, 1, 0)
    add("png-grey16-trns.png",
        png_file(W, H, 16, 0, lambda x, y: (varied16(x, y, 0),), trns=struct.pack(">H", key16)),
        grid(lambda x, y: (0 if varied16(x, y, 0) == key16 else 255) << 24 |
             to8(varied16(x, y, 0)) * 0x010101), 32, 0, 1)

    # PNG palettes of 1 to 8 bits, the index pattern using every entry.
    for d in (1, 2, 4, 8):
        n = min(1 << d, len(PALETTE8))
        pal = PALETTE8[:n]
        idx = lambda x, y: (x * 7 + y * 11) % n
        # One file gives its resolution: 3780 and 5906 dots per metre are 96
        # and 150 dots per inch.
        phys = png_chunk(b"pHYs", struct.pack(">IIB", 3780, 5906, 1)) if d == 4 else b""
        add("png-pal%d.png" % d, png_file(W, H, d, 3, lambda x, y: (idx(x, y),), palette=pal,
                                          extra=phys),
            grid(lambda x, y: 255 << 24 | pal[idx(x, y)][0] << 16 | pal[idx(x, y)][1] << 8 |
                 pal[idx(x, y)][2]), d, n)
    idx4 = lambda x, y: (x * 7 + y * 11) % 16
    add("png-pal4-interlaced.png",
        png_file(W, H, 4, 3, lambda x, y: (idx4(x, y),), palette=PALETTE8[:16], interlace=True),
        grid(lambda x, y: 255 << 24 | PALETTE8[idx4(x, y)][0] << 16 |
             PALETTE8[idx4(x, y)][1] << 8 | PALETTE8[idx4(x, y)][2]), 4, 16)

    # The ring in several encodings: every one gives the same pixels.
    ring_argb = grid(lambda x, y: (lambda c: c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2])(
        ring_rgba(x, y)))
    # tRNS shorter than the palette: the entries after it are opaque.
    add("ring-pal8.png", png_file(W, H, 8, 3, lambda x, y: (ring_index(x, y),),
                                  palette=RING_COLOURS + [(1, 2, 3)],
                                  trns=bytes([255, 255, 0])), ring_argb, 8, 4, 1)
    add("ring-rgba8.png", png_file(W, H, 8, 6, ring_rgba), ring_argb, 32, 0, 1)
    add("ring-rgba16.png", png_file(W, H, 16, 6, lambda x, y: tuple(v * 257 for v in ring_rgba(x, y))),
        ring_argb, 32, 0, 1)
    add("ring-rgba16-interlaced.png",
        png_file(W, H, 16, 6, lambda x, y: tuple(v * 257 for v in ring_rgba(x, y)), interlace=True),
        ring_argb, 32, 0, 1)
    add("ring.gif", gif_file(W, H, [gif_frame(W, H, ring_index, 2, transparent=2)],
                             RING_COLOURS), ring_argb, 8, 4, 1)
    add("ring-interlaced.gif",
        gif_file(W, H, [gif_frame(W, H, ring_index, 2, transparent=2, interlace=True)],
                 RING_COLOURS), ring_argb, 8, 4, 1)
    add("ring-alpha.bmp", bmp_v5_32(W, H, lambda x, y: ring_argb[y * W + x]), ring_argb, 32, 0, 1)
    # An alpha mask with every alpha 0: written by programs that leave the
    # alpha alone, and read as opaque.
    add("bmp-zero-alpha.bmp", bmp_v5_32(W, H, lambda x, y: ring_argb[y * W + x] & 0xFFFFFF),
        [0xFF000000 | v for v in ring_argb], 32, 0, 0)
    # Without transparency, for the trace: the same regions in the same colours.
    opaque_ring = [0xFF000000 | v for v in ring_argb]
    add("ring-8.bmp", bmp_8(W, H, RING_COLOURS, ring_index), opaque_ring, 8, 3)
    add("ring-opaque.gif", gif_file(W, H, [gif_frame(W, H, ring_index, 2)], RING_COLOURS),
        opaque_ring, 8, 4)
    add("ring-opaque-pal8.png", png_file(W, H, 8, 3, lambda x, y: (ring_index(x, y),),
                                         palette=RING_COLOURS), opaque_ring, 8, 3)

    # PNG colour of 8 and 16 bits, with and without alpha and tRNS.
    rgb8 = lambda x, y: ((x * 19) & 0xFF, (y * 23) & 0xFF, (x * y * 3) & 0xFF)
    rgb8_argb = grid(lambda x, y: 255 << 24 | rgb8(x, y)[0] << 16 | rgb8(x, y)[1] << 8 |
                     rgb8(x, y)[2])
    add("png-rgb8.png", png_file(W, H, 8, 2, rgb8), rgb8_argb)
    add("png-rgb8-interlaced.png", png_file(W, H, 8, 2, rgb8, interlace=True), rgb8_argb)
    # gAMA 1.0 and cHRM: gamma is ignored, the same pixels as without.
    gamma = png_chunk(b"gAMA", struct.pack(">I", 100000)) + png_chunk(
        b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000))
    add("png-rgb8-gamma.png", png_file(W, H, 8, 2, rgb8, extra=gamma), rgb8_argb)
    key_rgb = rgb8(5, 4)
    add("png-rgb8-trns.png", png_file(W, H, 8, 2, rgb8, trns=struct.pack(">3H", *key_rgb)),
        grid(lambda x, y: (0 if rgb8(x, y) == key_rgb else 255) << 24 | rgb8(x, y)[0] << 16 |
             rgb8(x, y)[1] << 8 | rgb8(x, y)[2]), 32, 0, 1)
    rgb16 = lambda x, y: tuple(varied16(x, y, c) for c in range(3))
    rgb16_argb = grid(lambda x, y: 255 << 24 | to8(rgb16(x, y)[0]) << 16 |
                      to8(rgb16(x, y)[1]) << 8 | to8(rgb16(x, y)[2]))
    add("png-rgb16.png", png_file(W, H, 16, 2, rgb16), rgb16_argb)
    key_rgb16 = rgb16(2, 7)
    add("png-rgb16-trns.png", png_file(W, H, 16, 2, rgb16, trns=struct.pack(">3H", *key_rgb16)),
        [(0 if rgb16(i % W, i // W) == key_rgb16 else 0xFF000000) | v & 0xFFFFFF
         for i, v in enumerate(rgb16_argb)], 32, 0, 1)
    ga8 = lambda x, y: ((x * 20) & 0xFF, (y * 25) & 0xFF)
    add("png-ga8.png", png_file(W, H, 8, 4, ga8),
        grid(lambda x, y: ga8(x, y)[1] << 24 | ga8(x, y)[0] * 0x010101), 32, 0, 1)
    ga16 = lambda x, y: (varied16(x, y, 0), varied16(x, y, 1))
    add("png-ga16.png", png_file(W, H, 16, 4, ga16),
        grid(lambda x, y: to8(ga16(x, y)[1]) << 24 | to8(ga16(x, y)[0]) * 0x010101), 32, 0, 1)
    rgba8 = lambda x, y: rgb8(x, y) + (((x + y) * 21) & 0xFF,)
    add("png-rgba8-interlaced.png", png_file(W, H, 8, 6, rgba8, interlace=True),
        grid(lambda x, y: rgba8(x, y)[3] << 24 | rgba8(x, y)[0] << 16 | rgba8(x, y)[1] << 8 |
             rgba8(x, y)[2]), 32, 0, 1)
    rgba16 = lambda x, y: tuple(varied16(x, y, c) for c in range(4))
    add("png-rgba16.png", png_file(W, H, 16, 6, rgba16),
        grid(lambda x, y: to8(rgba16(x, y)[3]) << 24 | to8(rgba16(x, y)[0]) << 16 |
             to8(rgba16(x, y)[1]) << 8 | to8(rgba16(x, y)[2])), 32, 0, 1)
    # An RGBA picture that is opaque everywhere: no alpha flag.
    add("png-rgba8-opaque.png", png_file(W, H, 8, 6, lambda x, y: rgb8(x, y) + (255,)), rgb8_argb)
    # A picture smaller than the first interlace pass's grid.
    tiny = lambda x, y: ((x * 90) & 0xFF, (y * 120) & 0xFF, 77, 255 - x * 60)
    add("png-rgba8-interlaced-3x2.png", png_file(3, 2, 8, 6, tiny, interlace=True),
        [tiny(x, y)[3] << 24 | tiny(x, y)[0] << 16 | tiny(x, y)[1] << 8 | tiny(x, y)[2]
         for y in range(2) for x in range(3)], 32, 0, 1)

    # GIF: a local table over a different global one; the first of two
    # frames; a two-colour table.
    local = [(0x11, 0x22, 0x33), (0xAA, 0xBB, 0xCC), (0xFE, 0x01, 0x80), (9, 9, 9)]
    gidx = lambda x, y: (x + 2 * y) % 4
    gif_argb = grid(lambda x, y: 255 << 24 | local[gidx(x, y)][0] << 16 |
                    local[gidx(x, y)][1] << 8 | local[gidx(x, y)][2])
    add("gif-local.gif", gif_file(W, H, [gif_frame(W, H, gidx, 2, local=local)],
                                  RING_COLOURS), gif_argb, 8, 4)
    add("gif-animated.gif",
        gif_file(W, H, [gif_frame(W, H, gidx, 2, local=local),
                        gif_frame(W, H, lambda x, y: 3, 2, transparent=1)], RING_COLOURS),
        gif_argb, 8, 4)
    bw = [(0, 0, 0), (255, 255, 255)]
    add("gif-2colours.gif", gif_file(W, H, [gif_frame(W, H, lambda x, y: (x ^ y) & 1, 1)], bw, 1),
        grid(lambda x, y: 0xFF000000 | ((x ^ y) & 1) * 0xFFFFFF), 8, 2)
    # A first frame smaller than the screen: the picture is the frame alone.
    add("gif-frame-inside.gif",
        gif_file(W + 6, H + 4, [gif_frame(W, H, gidx, 2, local=local, left=3, top=2)],
                 RING_COLOURS), gif_argb, 8, 4)

    # JPEG, by ImageMagick, from flat 8 x 8 blocks (so that every decoder
    # lands close to the block colours).
    blocks = lambda x, y: [(200, 30, 40), (30, 180, 60), (40, 50, 210), (230, 220, 40)][
        (x // 8 + 2 * (y // 8)) % 4]
    bw16, bh16 = 16, 16
    ppm = b"P6 %d %d 255\n" % (bw16, bh16) + b"".join(bytes(blocks(x, y)) for y in range(bh16)
                                                     for x in range(bw16))
    def magick(args, data=ppm, kind="ppm"):
        return subprocess.run([MAGICK, kind + ":-"] + args, input=data, check=True,
                              capture_output=True).stdout
    jpeg_argb = [0xFF000000 | blocks(x, y)[0] << 16 | blocks(x, y)[1] << 8 | blocks(x, y)[2]
                 for y in range(bh16) for x in range(bw16)]
    add("jpeg-baseline.jpg", magick(["-quality", "95", "-sampling-factor", "1x1", "-density", "150",
                                     "-units", "PixelsPerInch", "jpg:-"]),
        jpeg_argb)
    add("jpeg-progressive.jpg",
        magick(["-quality", "95", "-sampling-factor", "1x1", "-interlace", "JPEG", "jpg:-"]),
        jpeg_argb)
    add("jpeg-420.jpg", magick(["-quality", "95", "-sampling-factor", "2x2", "jpg:-"]), jpeg_argb)
    grey_of = lambda c: (c[0] * 299 + c[1] * 587 + c[2] * 114 + 500) // 1000
    add("jpeg-grey.jpg", magick(["-quality", "95", "-colorspace", "Gray", "jpg:-"]),
        [0xFF000000 | grey_of(blocks(x, y)) * 0x010101 for y in range(bh16) for x in range(bw16)])
    add("jpeg-cmyk.jpg", magick(["-quality", "95", "-colorspace", "CMYK", "jpg:-"]))

    # Broken and hostile files.
    whole = files["png-rgb8.png"][0]
    idat = whole.index(b"IDAT")
    add("png-truncated.png", whole[:idat + 4 + 40])
    baseline = files["jpeg-baseline.jpg"][0]
    add("jpeg-truncated.jpg", baseline[:len(baseline) * 2 // 3])
    ring_gif = files["ring.gif"][0]
    add("gif-truncated.gif", ring_gif[:len(ring_gif) - 12])
    huge = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
    add("png-huge.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", huge) +
        png_chunk(b"IDAT", zlib.compress(b"\0" * 64)) + png_chunk(b"IEND", b""))
    # 65000 x 65000 in the baseline JPEG's frame header (height, then width).
    sof = baseline.index(b"\xFF\xC0")
    add("jpeg-huge.jpg", baseline[:sof + 5] + struct.pack(">HH", 65000, 65000) + baseline[sof + 9:])
    add("gif-huge.gif", gif_file(60000, 60000, [b"\x2C" + struct.pack("<HHHHB", 0, 0, 60000, 60000, 0)
                                                + b"\x02\x02\x4C\x01\x00"], RING_COLOURS))
    return files


def magick_argb(path):
    """ImageMagick's decoding of the file (its first frame) as ARGB words,
    16-bit samples rounded to 8 bits; None when it cannot read it."""
    r = subprocess.run([MAGICK, path + "[0]", "-depth", "16", "-endian", "MSB", "RGBA:-"],
                       capture_output=True)
    if r.returncode != 0 or not r.stdout:
        return None
    v = struct.unpack(">%dH" % (len(r.stdout) // 2), r.stdout)
    return [to8(v[i + 3]) << 24 | to8(v[i]) << 16 | to8(v[i + 1]) << 8 | to8(v[i + 2])
            for i in range(0, len(v), 4)]


def fnv(argb):
    h = 0x811C9DC5
    for word in argb:
        for shift in (24, 16, 8, 0):
            h = ((h ^ (word >> shift & 0xFF)) * 0x01000193) & 0xFFFFFFFF
    return h


ROW = '      {"%s", %d, %d, %d, 0x%08Xu},'


def main():
    os.makedirs(OUT, exist_ok=True)
    files = make()
    ok = True
    for name, (data, argb, bits, count, alpha) in sorted(files.items()):
        path = os.path.join(OUT, name)
        with open(path, "wb") as f:
            f.write(data)
        if argb is None or name.startswith("jpeg"):
            continue
        # Two files where the program departs from ImageMagick on purpose.
        # ImageMagick applies gamma, which the program ignores: that file
        # must read as the same picture without its gAMA chunk. And it reads
        # alpha that is 0 everywhere as invisible, the program as opaque.
        if name == "png-rgb8-gamma.png":
            seen = files["png-rgb8.png"][1]
        else:
            seen = magick_argb(path)
            if name == "bmp-zero-alpha.bmp" and seen:
                seen = [v | 0xFF000000 for v in seen]
        if seen != argb:
            ok = False
            print("ImageMagick reads %s differently" % name, file=sys.stderr)
        print(ROW % (name, bits, count, alpha, fnv(argb)))
    if not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
