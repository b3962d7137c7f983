#!/usr/bin/python3
"""Writes small TIFF files of every sample layout with our own minimal writer (no libtiff), each
beside the BGRA the viewer must show for it, computed here with numpy from the samples written.

    make_tiff_cases.py FOLDER

FOLDER/cases.txt gets one line per picture: "file page width height tolerance kind", kind naming
what the file holds so that the test knows which re-encodings make sense for it. The expected
pixels are FOLDER/<file>.<page>.bgra.

Mapping rules (the decoder's, restated from its documentation):
  unsigned n bits -> (v * 255 + max // 2) // max, max = 2^n - 1
  signed n bits   -> as unsigned after adding 2^(n-1)
  floating point  -> SMin..SMax when given, else 0..1 when all values lie in it, else min..max;
                     floor((v - lo) / (hi - lo) * 255 + 0.5), clamped; alpha maps 0..1
"""
import os
import struct
import sys

import numpy as np

W, H = 37, 23  # odd sizes: rows end inside a byte, tiles overhang
rng = np.random.default_rng(20261217)
out_dir = sys.argv[1]
lines = []


def pack_rows(samples, bits, fmt="u"):
    """samples: array (rows, values per row) of integers or floats -> bytes, rows byte-aligned."""
    rows = []
    for row in samples:
        if fmt == "f":
            if bits == 16:
                rows.append(row.astype("<f2").tobytes())
            elif bits == 32:
                rows.append(row.astype("<f4").tobytes())
            elif bits == 64:
                rows.append(row.astype("<f8").tobytes())
            else:  # 24-bit: already packed as integers by the caller
                rows.append(b"".join(int(v).to_bytes(3, "little") for v in row))
        elif bits in (8, 16, 32, 64):
            rows.append(row.astype("<u%d" % (bits // 8)).tobytes())
        elif bits == 24:
            rows.append(b"".join(int(v).to_bytes(3, "little") for v in row))
        else:
            as_bits = ((row[:, None].astype(np.uint64) >> np.arange(bits - 1, -1, -1, dtype=np.uint64)) & 1)
            rows.append(np.packbits(as_bits.astype(np.uint8).ravel()).tobytes())
    return b"".join(rows)


class Page:
    def __init__(self, width, height, bits, samples, photometric, data, tags=None):
        self.width, self.height, self.bits, self.samples = width, height, bits, samples
        self.photometric, self.data, self.tags = photometric, data, tags or {}


def write_tiff(name, pages):
    """Little-endian classic TIFF; one strip per page, data first, directories after."""
    body = bytearray(b"II*\0\0\0\0\0")
    strip_at = []
    for p in pages:
        # A list of byte strings is one strip per plane (PlanarConfiguration 2).
        strip_at.append([])
        for plane in p.data if isinstance(p.data, list) else [p.data]:
            strip_at[-1].append(len(body))
            body += plane
            if len(body) % 2:
                body += b"\0"
    ifd_links = []
    for i, p in enumerate(pages):
        entries = {
            256: (4, [p.width]), 257: (4, [p.height]), 258: (3, [p.bits] * p.samples), 259: (3, [1]),
            262: (3, [p.photometric]), 273: (4, strip_at[i]), 277: (3, [p.samples]),
            278: (4, [p.height]), 279: (4, [len(d) for d in (p.data if isinstance(p.data, list) else [p.data])]),
            284: (3, [2 if isinstance(p.data, list) else 1]),
        }
        for tag, value in p.tags.items():
            entries[tag] = value
        if len(body) % 2:
            body += b"\0"
        # Values that do not fit in the entry go before the directory.
        blobs = {}
        for tag, (kind, values) in sorted(entries.items()):
            fmt = {3: "<H", 4: "<I", 12: "<d"}[kind]
            raw = b"".join(struct.pack(fmt, v) for v in values)
            if len(raw) > 4:
                blobs[tag] = len(body)
                body += raw
                if len(body) % 2:
                    body += b"\0"
        ifd = len(body)
        ifd_links.append(ifd)
        body += struct.pack("<H", len(entries))
        for tag, (kind, values) in sorted(entries.items()):
            fmt = {3: "<H", 4: "<I", 12: "<d"}[kind]
            raw = b"".join(struct.pack(fmt, v) for v in values)
            field = struct.pack("<I", blobs[tag]) if tag in blobs else raw.ljust(4, b"\0")
            body += struct.pack("<HHI", tag, kind, len(values)) + field
        body += b"\0\0\0\0"
    struct.pack_into("<I", body, 4, ifd_links[0])
    for i in range(len(pages) - 1):
        count = struct.unpack_from("<H", body, ifd_links[i])[0]
        struct.pack_into("<I", body, ifd_links[i] + 2 + 12 * count, ifd_links[i + 1])
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(body)


def expect(name, page, bgra, tolerance, kind):
    h, w = bgra.shape[:2]
    with open(os.path.join(out_dir, "%s.%d.bgra" % (name, page)), "wb") as f:
        f.write(np.ascontiguousarray(bgra, dtype=np.uint8).tobytes())
    lines.append("%s %d %d %d %d %s" % (name, page, w, h, tolerance, kind))


def scale(v, bits):
    m = (1 << bits) - 1
    return ((v.astype(np.uint64) * 255 + m // 2) // m).astype(np.uint8)


def bgra(r, g, b, a=None):
    a = np.full(r.shape, 255, np.uint8) if a is None else a
    return np.stack([b, g, r, a], axis=-1)


def grey(v8):
    return bgra(v8, v8, v8)


def sample_format(fmt, samples):
    return {339: (3, [{"u": 1, "i": 2, "f": 3}[fmt]] * samples)}


# ---- integers, unsigned and signed ----------------------------------------------------------
for bits in (1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 24, 32):
    v = rng.integers(0, 1 << bits, size=(H, W), dtype=np.uint64)
    name = "grey_u%d.tif" % bits
    write_tiff(name, [Page(W, H, bits, 1, 1, pack_rows(v, bits), tags=sample_format("u", 1))])
    expect(name, 0, grey(scale(v, bits)), 0, "int")
for bits in (4, 8, 12, 16, 32):
    v = rng.integers(-(1 << (bits - 1)), 1 << (bits - 1), size=(H, W), dtype=np.int64)
    stored = (v & ((1 << bits) - 1)).astype(np.uint64)
    name = "grey_s%d.tif" % bits
    write_tiff(name, [Page(W, H, bits, 1, 1, pack_rows(stored, bits), tags=sample_format("i", 1))])
    expect(name, 0, grey(scale((v + (1 << (bits - 1))).astype(np.uint64), bits)), 0, "int")
for bits in (5, 8, 12, 16):
    v = rng.integers(0, 1 << bits, size=(H, W, 3), dtype=np.uint64)
    name = "rgb_u%d.tif" % bits
    write_tiff(name, [Page(W, H, bits, 3, 2, pack_rows(v.reshape(H, -1), bits))])
    s = scale(v, bits)
    expect(name, 0, bgra(s[..., 0], s[..., 1], s[..., 2]), 0, "int8" if bits == 8 else "int")
v = rng.integers(0, 256, size=(H, W), dtype=np.uint64)
write_tiff("grey_white8.tif", [Page(W, H, 8, 1, 0, pack_rows(v, 8))])
expect("grey_white8.tif", 0, grey(255 - v.astype(np.uint8)), 0, "int")
v = rng.integers(0, 2, size=(H, W), dtype=np.uint64)
write_tiff("bilevel_white.tif", [Page(W, H, 1, 1, 0, pack_rows(v, 1))])
expect("bilevel_white.tif", 0, grey(np.where(v == 1, 0, 255).astype(np.uint8)), 0, "bilevel")

# ---- alpha ----------------------------------------------------------------------------------
v = rng.integers(0, 256, size=(H, W, 2), dtype=np.uint64)
write_tiff("greya_u8.tif", [Page(W, H, 8, 2, 1, pack_rows(v.reshape(H, -1), 8), tags={338: (3, [2])})])
g8 = v[..., 0].astype(np.uint8)
expect("greya_u8.tif", 0, bgra(g8, g8, g8, v[..., 1].astype(np.uint8)), 0, "int")
v = rng.integers(0, 65536, size=(H, W, 4), dtype=np.uint64)
write_tiff("rgba_unassoc16.tif", [Page(W, H, 16, 4, 2, pack_rows(v.reshape(H, -1), 16), tags={338: (3, [2])})])
s = scale(v, 16)
expect("rgba_unassoc16.tif", 0, bgra(s[..., 0], s[..., 1], s[..., 2], s[..., 3]), 0, "int")
colour = rng.integers(0, 256, size=(H, W, 3), dtype=np.uint64)
alpha = rng.integers(0, 256, size=(H, W), dtype=np.uint64)
alpha[0, :4] = [0, 255, 1, 128]
premultiplied = colour * alpha[..., None] // 255
stored = np.concatenate([premultiplied, alpha[..., None]], axis=-1)
write_tiff("rgba_assoc8.tif", [Page(W, H, 8, 4, 2, pack_rows(stored.reshape(H, -1), 8), tags={338: (3, [1])})])
safe = np.maximum(alpha, 1)[..., None]
straight = np.where(alpha[..., None] == 0, 0, np.minimum(255, (premultiplied * 255 + safe // 2) // safe))
straight = straight.astype(np.uint8)
expect("rgba_assoc8.tif", 0, bgra(straight[..., 0], straight[..., 1], straight[..., 2], alpha.astype(np.uint8)), 0,
       "int8")

# Extra samples past the alpha, or with none, are read past and never shown.
v = rng.integers(0, 256, size=(H, W, 6), dtype=np.uint64)
write_tiff("rgba_extra8.tif", [Page(W, H, 8, 6, 2, pack_rows(v.reshape(H, -1), 8), tags={338: (3, [2, 0, 0])})])
s8 = v.astype(np.uint8)
expect("rgba_extra8.tif", 0, bgra(s8[..., 0], s8[..., 1], s8[..., 2], s8[..., 3]), 0, "int8")
v = rng.integers(0, 65536, size=(H, W, 4), dtype=np.uint64)
write_tiff("grey_extra16.tif", [Page(W, H, 16, 4, 1, pack_rows(v.reshape(H, -1), 16), tags={338: (3, [0, 0, 0])})])
g16 = scale(v[..., 0], 16)
expect("grey_extra16.tif", 0, grey(g16), 0, "int")

# ---- palettes -------------------------------------------------------------------------------
for bits, eight_bit_map in ((2, False), (4, False), (8, True), (8, False)):
    n = 1 << bits
    cmap = rng.integers(0, 256 if eight_bit_map else 65536, size=(3, n), dtype=np.uint64)
    v = rng.integers(0, n, size=(H, W), dtype=np.uint64)
    name = "palette%d_%s.tif" % (bits, "map8" if eight_bit_map else "map16")
    write_tiff(name, [Page(W, H, bits, 1, 3, pack_rows(v, bits), tags={320: (3, list(cmap.ravel()))})])
    c8 = cmap.astype(np.uint8) if eight_bit_map else ((cmap * 255 + 32767) // 65535).astype(np.uint8)
    expect(name, 0, bgra(c8[0][v], c8[1][v], c8[2][v]), 0, "int")

# ---- CMYK -----------------------------------------------------------------------------------
for bits in (8, 16):
    v = rng.integers(0, 1 << bits, size=(H, W, 4), dtype=np.uint64)
    name = "cmyk%d.tif" % bits
    write_tiff(name, [Page(W, H, bits, 4, 5, pack_rows(v.reshape(H, -1), bits), tags={332: (3, [1])})])
    c, m, y, k = (scale(v[..., i], bits).astype(np.uint32) for i in range(4))
    to8 = lambda ink: ((255 - ink) * (255 - k) // 255).astype(np.uint8)
    expect(name, 0, bgra(to8(c), to8(m), to8(y)), 0, "int8" if bits == 8 else "int")

# ---- floating point -------------------------------------------------------------------------
def float_expected(values, lo, hi):
    return np.clip(np.floor((values - lo) / (hi - lo) * 255 + 0.5), 0, 255).astype(np.uint8)


def float24(values):
    """float32 values -> (packed 24-bit integers, the values they hold)."""
    bits32 = values.astype("<f4").view("<u4").astype(np.uint64)
    sign = bits32 >> 31
    exponent = ((bits32 >> 23) & 0xFF).astype(np.int64) - 127 + 63
    mantissa = (bits32 >> 7) & 0xFFFF
    packed = (sign << 23) | (exponent.astype(np.uint64) << 16) | mantissa
    held = (1 - 2 * sign.astype(np.float64)) * (1 + mantissa / 65536.0) * np.exp2(exponent - 63.0)
    return packed, held


for bits in (16, 24, 32, 64):
    raw = rng.uniform(-3, 40, size=(H, W))
    if bits == 24:
        stored, held = float24(raw)
    else:
        held = raw.astype({16: np.float16, 32: np.float32, 64: np.float64}[bits]).astype(np.float64)
        stored = held
    name = "grey_f%d.tif" % bits
    write_tiff(name, [Page(W, H, bits, 1, 1, pack_rows(stored, bits, "f"), tags=sample_format("f", 1))])
    expect(name, 0, grey(float_expected(held, held.min(), held.max())), 0, "float")
held = rng.uniform(0, 1, size=(H, W, 3)).astype(np.float32).astype(np.float64)
write_tiff("rgb_f32_unit.tif", [Page(W, H, 32, 3, 2, pack_rows(held.reshape(H, -1), 32, "f"), tags=sample_format("f", 3))])
e = float_expected(held, 0.0, 1.0)
expect("rgb_f32_unit.tif", 0, bgra(e[..., 0], e[..., 1], e[..., 2]), 0, "float")
held = rng.uniform(-100, 100, size=(H, W)).astype(np.float32).astype(np.float64)
held[0, 0] = np.nan
tags = sample_format("f", 1)
tags[340] = (12, [-50.0])
tags[341] = (12, [50.0])
write_tiff("grey_f32_smin.tif", [Page(W, H, 32, 1, 1, pack_rows(held, 32, "f"), tags=tags)])
e = float_expected(np.nan_to_num(held, nan=-1e9), -50.0, 50.0)
expect("grey_f32_smin.tif", 0, grey(e), 0, "float")

# ---- YCbCr, subsampled ----------------------------------------------------------------------
def ycbcr_to_rgb(y, cb, cr):
    lr, lg, lb = (float(np.float32(x)) for x in (0.299, 0.587, 0.114))
    fy = y * 255.0 / 255.0
    fcb = (cb - 128.0) * 127.0 / 127.0
    fcr = (cr - 128.0) * 127.0 / 127.0
    r = fcr * (2 - 2 * lr) + fy
    b = fcb * (2 - 2 * lb) + fy
    g = (fy - lb * b - lr * r) / lg
    return [np.clip(np.floor(c + 0.5), 0, 255).astype(np.uint8) for c in (r, g, b)]


for sh, sv in ((1, 1), (2, 1), (2, 2), (4, 2)):
    units_w, units_h = -(-W // sh), -(-H // sv)
    yy = rng.integers(16, 236, size=(units_h * sv, units_w * sh)).astype(np.float64)
    cb = rng.integers(16, 240, size=(units_h, units_w)).astype(np.float64)
    cr = rng.integers(16, 240, size=(units_h, units_w)).astype(np.float64)
    data = bytearray()
    for by in range(units_h):
        for bx in range(units_w):
            block = yy[by * sv:(by + 1) * sv, bx * sh:(bx + 1) * sh].ravel()
            data += bytes(int(x) for x in block) + bytes([int(cb[by, bx]), int(cr[by, bx])])
    name = "ycbcr%d%d.tif" % (sh, sv)
    write_tiff(name, [Page(W, H, 8, 3, 6, bytes(data), tags={530: (3, [sh, sv])})])
    full_cb = np.repeat(np.repeat(cb, sv, 0), sh, 1)[:H, :W]
    full_cr = np.repeat(np.repeat(cr, sv, 0), sh, 1)[:H, :W]
    r, g, b = ycbcr_to_rgb(yy[:H, :W], full_cb, full_cr)
    expect(name, 0, bgra(r, g, b), 1, "ycbcr")

# ---- separate planes, written as such (libtiff's tiffcp splits 8-bit samples only) ------------
def planes(v, bits, fmt="u"):
    return [pack_rows(v[..., i], bits, fmt) for i in range(v.shape[-1])]


for bits in (4, 12, 16):
    v = rng.integers(0, 1 << bits, size=(H, W, 3), dtype=np.uint64)
    name = "rgb_planes_u%d.tif" % bits
    write_tiff(name, [Page(W, H, bits, 3, 2, planes(v, bits))])
    s = scale(v, bits)
    expect(name, 0, bgra(s[..., 0], s[..., 1], s[..., 2]), 0, "planes16" if bits == 16 else "planes")
v = rng.integers(0, 65536, size=(H, W, 5), dtype=np.uint64)
write_tiff("cmyka_planes16.tif", [Page(W, H, 16, 5, 5, planes(v, 16), tags={332: (3, [1]), 338: (3, [2])})])
c, m, y, k, a = (scale(v[..., i], 16).astype(np.uint32) for i in range(5))
to8 = lambda ink: ((255 - ink) * (255 - k) // 255).astype(np.uint8)
expect("cmyka_planes16.tif", 0, bgra(to8(c), to8(m), to8(y), a.astype(np.uint8)), 0, "planes16")
held = rng.uniform(-1, 2, size=(H, W, 3)).astype(np.float32).astype(np.float64)
write_tiff("rgb_planes_f32.tif", [Page(W, H, 32, 3, 2, planes(held, 32, "f"), tags=sample_format("f", 3))])
e = float_expected(held, held.min(), held.max())
expect("rgb_planes_f32.tif", 0, bgra(e[..., 0], e[..., 1], e[..., 2]), 0, "planes16")

# ---- CIELab: colours whose sRGB values are known ---------------------------------------------
# White, black, L* 50 grey and the sRGB primaries, in L*a*b* relative to D50 as TIFF keeps it.
lab_points = [((100, 0, 0), (255, 255, 255)), ((0, 0, 0), (0, 0, 0)), ((50, 0, 0), (119, 119, 119)),
              ((54.29, 80.81, 69.89), (255, 0, 0)), ((87.82, -79.29, 80.99), (0, 255, 0)),
              ((29.57, 68.30, -112.03), (0, 0, 255))]
for bits in (8, 16):
    # 8-bit L* moves the green primary ten steps in red: it is left to the 16-bit file.
    points = lab_points if bits == 16 else [p for p in lab_points if p[1] != (0, 255, 0)]
    stored = []
    for (l, a, b), _ in points:
        if bits == 8:
            stored += [round(l * 255 / 100), int(round(a)) & 0xFF, int(round(b)) & 0xFF]
        else:
            stored += [round(l * 65535 / 100), int(round(a * 256)) & 0xFFFF, int(round(b * 256)) & 0xFFFF]
    stored = np.array(stored, dtype=np.uint64).reshape(1, -1)
    name = "lab%d.tif" % bits
    write_tiff(name, [Page(len(points), 1, bits, 3, 8, pack_rows(stored, bits))])
    rgb = np.array([c for _, c in points], dtype=np.uint8)[None]
    # The primaries sit on the gamut's edge, where the stored precision moves them a few steps.
    expect(name, 0, bgra(rgb[..., 0], rgb[..., 1], rgb[..., 2]), 3 if bits == 8 else 2, "lab")

# ---- orientation ----------------------------------------------------------------------------
v = rng.integers(0, 256, size=(H, W, 3), dtype=np.uint64)
upright = bgra(*(v[..., i].astype(np.uint8) for i in range(3)))
turns = {1: lambda a: a, 2: np.fliplr, 3: lambda a: np.rot90(a, 2), 4: np.flipud,
         5: lambda a: a.transpose(1, 0, 2), 6: lambda a: np.rot90(a, -1),
         7: lambda a: np.flipud(np.rot90(a, -1)), 8: lambda a: np.rot90(a, 1)}
for orientation, turn in turns.items():
    name = "orient%d.tif" % orientation
    write_tiff(name, [Page(W, H, 8, 3, 2, pack_rows(v.reshape(H, -1), 8), tags={274: (3, [orientation])})])
    expect(name, 0, turn(upright), 0, "orient")

# ---- pages ----------------------------------------------------------------------------------
pages, expected = [], []
for i, (w, h, bits) in enumerate(((5, 4, 8), (7, 3, 16), (3, 6, 4))):
    v = rng.integers(0, 1 << bits, size=(h, w), dtype=np.uint64)
    pages.append(Page(w, h, bits, 1, 1, pack_rows(v, bits), tags={297: (3, [i, 3])}))
    expected.append(grey(scale(v, bits)))
write_tiff("pages3.tif", pages)
for i, e in enumerate(expected):
    expect("pages3.tif", i, e, 0, "pages")

# ---- 64-bit integers -------------------------------------------------------------------------
def scale64(v):
    """Python integers of 64 bits -> 8 bits, rounded to nearest."""
    m = (1 << 64) - 1
    return np.array([[(int(x) * 255 + m // 2) // m for x in row] for row in v], dtype=np.uint8)


v = rng.integers(0, 1 << 63, size=(H, W), dtype=np.uint64) * np.uint64(2) + rng.integers(0, 2, size=(H, W),
                                                                                           dtype=np.uint64)
write_tiff("grey_u64.tif", [Page(W, H, 64, 1, 1, pack_rows(v, 64), tags=sample_format("u", 1))])
expect("grey_u64.tif", 0, grey(scale64(v)), 0, "int")
v = rng.integers(-(1 << 63), (1 << 63) - 1, size=(H, W), dtype=np.int64)
write_tiff("grey_s64.tif", [Page(W, H, 64, 1, 1, pack_rows(v.view(np.uint64), 64), tags=sample_format("i", 1))])
expect("grey_s64.tif", 0, grey(scale64([[int(x) + (1 << 63) for x in row] for row in v])), 0, "int")
v = rng.integers(0, 1 << 63, size=(H, W, 3), dtype=np.uint64) * np.uint64(2)
write_tiff("rgb_u64.tif", [Page(W, H, 64, 3, 2, pack_rows(v.reshape(H, -1), 64), tags=sample_format("u", 3))])
s64 = [scale64(v[..., c]) for c in range(3)]
expect("rgb_u64.tif", 0, bgra(s64[0], s64[1], s64[2]), 0, "int")

# ---- LogLuv and LogL (high dynamic range) ----------------------------------------------------
# Written as floats: CIE XYZ (or luminance Y), which "tiffcp -c sgilog" codes as LogLuv (LogL).
# The decoder takes XYZ to linear RGB of the BT.709 primaries with an equal-energy white (libtiff's
# matrix) and then follows the float rule. The coding keeps about 0.3% of luminance and u'v' to
# 1/410, which moves a bright colour by up to 2% of the range: the tolerance.
XYZ_TO_RGB = np.array([[2.690, -1.276, -0.414], [-1.022, 1.978, 0.044], [0.061, -0.224, 1.163]])
rgb = rng.uniform(0.05, 4.0, size=(H, W, 3))
rgb[0, 0] = [1, 1, 1]  # the white: X = Y = Z
xyz = (rgb.reshape(-1, 3) @ np.linalg.inv(XYZ_TO_RGB).T).reshape(H, W, 3).astype(np.float32)
write_tiff("xyz_f32.tif", [Page(W, H, 32, 3, 2, pack_rows(xyz.reshape(H, -1), 32, "f"), tags=sample_format("f", 3))])
held = (xyz.astype(np.float64).reshape(-1, 3) @ XYZ_TO_RGB.T).reshape(H, W, 3)
e = float_expected(held, held.min(), held.max())
expect("xyz_f32.tif", 0, bgra(e[..., 0], e[..., 1], e[..., 2]), 6, "logluv")
y = rng.uniform(0.01, 20.0, size=(H, W)).astype(np.float32)
write_tiff("y_f32.tif", [Page(W, H, 32, 1, 1, pack_rows(y, 32, "f"), tags=sample_format("f", 1))])
held = y.astype(np.float64)
expect("y_f32.tif", 0, grey(float_expected(held, held.min(), held.max())), 2, "logl")

with open(os.path.join(out_dir, "cases.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
