#!/usr/bin/python3
"""make_woff2_cases.py FOLDER

Writes the WOFF2 files the fontunbox2 tests decode into FOLDER. All start from one small font,
a subset of DejaVu Sans with hinting, composite glyphs, an empty glyph and a monospaced run at
the end of hmtx, encoded by fontTools. The good files must decode to what fontTools reads from
them; every bad one breaks one rule the format sets for decoders and must be refused. Files are
taken apart into header, directory entries and table data and put back together, so each case
changes one thing and stays otherwise consistent (lengths, offsets, compressed size).
"""
import os
import shutil
import struct
import sys

import brotli
from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.woff2 import WOFF2FlavorData, woff2KnownTags

HEADER = ">4sLLHHLLHHLLLLL"
FIELDS = ("signature", "flavor", "length", "numTables", "reserved", "totalSfntSize",
          "totalCompressedSize", "majorVersion", "minorVersion", "metaOffset", "metaLength",
          "metaOrigLength", "privOffset", "privLength")
GLYF_HEADER = ">HHHH7L"


def pad4(n):
    return (n + 3) & ~3


def base128(n, leading_zero=False):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    if leading_zero:
        out.append(0x80)
    return bytes(reversed(out))


def read_base128(data, at):
    value = 0
    while True:
        b = data[at]
        at += 1
        value = value << 7 | (b & 0x7F)
        if not b & 0x80:
            return value, at


def is_transformed(tag, version):
    return version != 3 if tag in ("glyf", "loca") else version != 0


class Woff2:
    """A WOFF2 file as parts: header fields, directory entries with their stream bytes, blocks."""

    def __init__(self, data):
        self.header = dict(zip(FIELDS, struct.unpack(HEADER, data[:48])))
        self.entries = []
        at = 48
        for _ in range(self.header["numTables"]):
            flags = data[at]
            at += 1
            if flags & 0x3F == 0x3F:
                tag = data[at:at + 4].decode("latin-1")
                at += 4
            else:
                tag = woff2KnownTags[flags & 0x3F]
            orig, at = read_base128(data, at)
            version = flags >> 6
            length = orig
            if is_transformed(tag, version):
                length, at = read_base128(data, at)
            self.entries.append({"tag": tag, "version": version, "orig": orig,
                                 "length": length, "explicit_tag": flags & 0x3F == 0x3F})
        stream = brotli.decompress(data[at:at + self.header["totalCompressedSize"]])
        p = 0
        for e in self.entries:
            e["data"] = stream[p:p + e["length"]]
            p += e["length"]
        h = self.header
        self.meta = data[h["metaOffset"]:h["metaOffset"] + h["metaLength"]]
        self.meta_orig_length = h["metaOrigLength"]
        self.priv = data[h["privOffset"]:h["privOffset"] + h["privLength"]]
        self.stream_tail = b""  # table data no directory entry accounts for
        self.leading_zero = None  # tag whose origLength gets a needless leading byte

    def entry(self, tag):
        return next(e for e in self.entries if e["tag"] == tag)

    def build(self, **override):
        directory = b""
        for e in self.entries:
            index = 63 if e["explicit_tag"] or e["tag"] not in woff2KnownTags else woff2KnownTags.index(e["tag"])
            directory += bytes([index | e["version"] << 6])
            if index == 63:
                directory += e["tag"].encode("latin-1")
            directory += base128(e["orig"], leading_zero=e["tag"] == self.leading_zero)
            if is_transformed(e["tag"], e["version"]):
                directory += base128(len(e["data"]))
        compressed = brotli.compress(b"".join(e["data"] for e in self.entries) + self.stream_tail,
                                     mode=brotli.MODE_FONT)
        h = dict(self.header, numTables=len(self.entries), totalCompressedSize=len(compressed))
        end = 48 + len(directory) + len(compressed)
        body = b""
        h["metaOffset"] = h["metaLength"] = h["privOffset"] = h["privLength"] = 0
        h["metaOrigLength"] = self.meta_orig_length if self.meta else 0
        if self.meta:
            h["metaOffset"], h["metaLength"] = pad4(end), len(self.meta)
            body += b"\0" * (pad4(end) - end) + self.meta
            end = pad4(end) + len(self.meta)
        if self.priv:
            h["privOffset"], h["privLength"] = pad4(end), len(self.priv)
            body += b"\0" * (pad4(end) - end) + self.priv
            end = pad4(end) + len(self.priv)
        if not self.meta and not self.priv:
            body += b"\0" * (pad4(end) - end)
            end = pad4(end)
        h["length"] = end
        h.update(override)
        return struct.pack(HEADER, *(h[f] for f in FIELDS)) + directory + compressed + body


class Glyf:
    """The transformed glyf table's header and streams."""
    NAMES = ("nContour", "nPoints", "flag", "glyph", "composite", "bbox", "instruction")

    def __init__(self, data):
        fields = struct.unpack(GLYF_HEADER, data[:36])
        self.reserved, self.options, self.numGlyphs, self.indexFormat = fields[:4]
        self.streams, p = {}, 36
        for name, size in zip(self.NAMES, fields[4:]):
            self.streams[name] = bytearray(data[p:p + size])
            p += size

    def contours(self, g):
        return struct.unpack(">h", self.streams["nContour"][2 * g:2 * g + 2])[0]

    def bitmap_bytes(self):
        return (self.numGlyphs + 31) // 32 * 4

    def has_box(self, g):
        return self.streams["bbox"][g // 8] & (0x80 >> (g % 8))

    def box_at(self, g):
        """Offset of glyph g's box in the bbox stream (boxes follow the bitmap in glyph order)."""
        before = sum(1 for k in range(g) if self.has_box(k))
        return self.bitmap_bytes() + 8 * before

    def set_box(self, g, box):
        bbox = self.streams["bbox"]
        if box is None:
            at = self.box_at(g)
            del bbox[at:at + 8]
            bbox[g // 8] &= ~(0x80 >> (g % 8)) & 0xFF
        else:
            at = self.box_at(g)
            bbox[at:at] = struct.pack(">4h", *box)
            bbox[g // 8] |= 0x80 >> (g % 8)

    def build(self):
        sizes = [len(self.streams[n]) for n in self.NAMES]
        return (struct.pack(GLYF_HEADER, self.reserved, self.options, self.numGlyphs, self.indexFormat, *sizes)
                + b"".join(bytes(self.streams[n]) for n in self.NAMES))


def source_font(path):
    font = TTFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    options = subset.Options()
    options.hinting = True
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="AÅÉéfi0 .,")
    subsetter.subset(font)
    # The last glyphs share one advance, so hmtx ends in a run of bare left side bearings; every
    # bearing equals its glyph's xMin, so the hmtx transform can drop both arrays.
    order = font.getGlyphOrder()
    glyf = font["glyf"]
    for name in order:
        advance, _ = font["hmtx"][name]
        if name in order[-3:]:
            advance = 1000
        font["hmtx"][name] = (advance, getattr(glyf[name], "xMin", 0))
    font.save(path)


def encode(source, path, transformed):
    font = TTFont(source)
    font.flavor = "woff2"
    font.flavorData = WOFF2FlavorData(transformedTables=transformed)
    font.save(path)
    with open(path, "rb") as f:
        return f.read()


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    p = lambda name: os.path.join(out, name)
    source_font(p("source.ttf"))

    plain = encode(p("source.ttf"), p("plain.woff2"), {"glyf", "loca"})
    hmtx = encode(p("source.ttf"), p("hmtx.woff2"), {"glyf", "loca", "hmtx"})
    null = encode(p("source.ttf"), p("null.woff2"), set())
    assert Woff2(hmtx).entry("hmtx")["version"] == 1 and Woff2(hmtx).entry("hmtx")["data"][0] == 3
    assert Woff2(null).entry("glyf")["version"] == 3

    def case(name, base, change=None, **override):
        w = Woff2(base)
        if change:
            change(w)
        with open(p(name), "wb") as f:
            f.write(w.build(**override))

    def move_loca_first(w):
        loca = w.entry("loca")
        w.entries.remove(loca)
        w.entries.insert(0, loca)

    def glyf_edit(edit):
        def change(w):
            glyf = Glyf(w.entry("glyf")["data"])
            edit(glyf)
            w.entry("glyf")["data"] = glyf.build()
        return change

    def set_version(tag, version, data=None):
        def change(w):
            e = w.entry(tag)
            e["version"] = version
            if data is not None:
                e["data"] = data
        return change

    def blocks(w, spaces=0):
        xml = b"<?xml version='1.0'?>" + b" " * spaces + b"<metadata version='1.0'/>"
        w.meta, w.meta_orig_length = brotli.compress(xml), len(xml)
        w.priv = b"private!"

    raw_loca = TTFont(p("source.ttf")).getTableData("loca")
    glyph_order = TTFont(p("source.ttf")).getGlyphOrder()
    space, eacute = glyph_order.index("space"), glyph_order.index("eacute")

    # Decoded as fontTools decodes them.
    case("loca-first.woff2", hmtx, move_loca_first)
    case("loca-first-null.woff2", null, move_loca_first)
    case("reserved.woff2", hmtx, reserved=0x5A5A)  # a decoder must not refuse it for this
    case("blocks.woff2", hmtx, blocks)

    # Glyph A's contours may overlap: the flag comes back from a bitmap after the glyf streams.
    def overlap(w):
        e = w.entry("glyf")
        glyf = Glyf(e["data"])
        bitmap = bytearray((glyf.numGlyphs + 7) // 8)
        a = glyph_order.index("A")
        bitmap[a // 8] |= 0x80 >> (a % 8)
        glyf.options = 1
        e["data"] = glyf.build() + bytes(bitmap)
    case("overlap.woff2", hmtx, overlap)

    # Refused.
    case("num-tables-over.woff2", hmtx, numTables=len(Woff2(hmtx).entries) + 1)
    case("num-tables-under.woff2", hmtx, numTables=len(Woff2(hmtx).entries) - 1)
    case("num-tables-zero.woff2", hmtx, numTables=0)
    case("length-lies.woff2", hmtx, length=len(hmtx) + 4)
    with open(p("trailing-data.woff2"), "wb") as f:
        f.write(Woff2(hmtx).build(length=len(hmtx) + 4) + b"\0\0\0\1")
    case("glyf-version-1.woff2", hmtx, set_version("glyf", 1))
    case("glyf-version-2.woff2", hmtx, set_version("glyf", 2))
    case("hmtx-version-2.woff2", hmtx, set_version("hmtx", 2))
    case("cmap-version-1.woff2", hmtx, set_version("cmap", 1))
    case("glyf-alone-transformed.woff2", hmtx, set_version("loca", 3, raw_loca))
    case("loca-alone-transformed.woff2", null, set_version("loca", 0, b""))
    case("loca-transform-length.woff2", hmtx, set_version("loca", 0, b"\0\0\0\0"))

    def loca_orig(w):
        w.entry("loca")["orig"] += 2
    case("loca-orig-length.woff2", hmtx, loca_orig)

    def duplicate_name(w):
        w.entries.append(dict(w.entry("name")))
    case("duplicate-table.woff2", hmtx, duplicate_name)

    def maxp_glyphs(w):
        e = w.entry("maxp")
        e["data"] = e["data"][:4] + struct.pack(">H", len(glyph_order) + 1) + e["data"][6:]
    case("maxp-more-glyphs.woff2", plain, maxp_glyphs)

    def hmtx_flags(flags):
        def change(w):
            e = w.entry("hmtx")
            e["data"] = bytes([flags]) + e["data"][1:]
        return change
    # Flags 0 with both bearing arrays present: consistent, but a transform that drops nothing.
    source = TTFont(p("source.ttf"))
    metrics = [source["hmtx"][name] for name in source.getGlyphOrder()]
    long_metrics = source["hhea"].numberOfHMetrics
    untransformed = (bytes([0]) + b"".join(struct.pack(">H", m[0]) for m in metrics[:long_metrics])
                     + b"".join(struct.pack(">h", m[1]) for m in metrics))
    case("hmtx-flags-none.woff2", hmtx, set_version("hmtx", 1, untransformed))
    case("hmtx-flags-reserved.woff2", hmtx, hmtx_flags(7))

    def leading_zero(w):
        w.leading_zero = "cmap"
    case("base128-leading-zero.woff2", hmtx, leading_zero)

    def stream_tail(w):
        w.stream_tail = b"\0\0\0\0"
    case("stream-longer.woff2", hmtx, stream_tail)
    case("empty-glyph-with-box.woff2", hmtx, glyf_edit(lambda g: g.set_box(space, (0, 0, 0, 0))))
    case("composite-without-box.woff2", hmtx, glyf_edit(lambda g: g.set_box(eacute, None)))

    # Block layout: overlapping, out of order, beyond the end, or with something between.
    w = Woff2(hmtx)
    blocks(w)
    good = w.build()
    h = dict(zip(FIELDS, struct.unpack(HEADER, good[:48])))
    case("meta-overlaps-data.woff2", hmtx, blocks, metaOffset=h["metaOffset"] - 4)
    case("priv-beyond-end.woff2", hmtx, blocks, privLength=h["privLength"] + 4)
    case("blocks-swapped.woff2", hmtx, blocks, metaOffset=h["privOffset"], privOffset=h["metaOffset"])
    gap = good[:h["privOffset"]] + b"\0\0\0\0" + good[h["privOffset"]:]
    gap = gap[:8] + struct.pack(">L", len(gap)) + gap[12:40] + struct.pack(">L", h["privOffset"] + 4) + gap[44:]
    with open(p("gap-before-priv.woff2"), "wb") as f:
        f.write(gap)
    # Padding must be zero bytes: find metadata that leaves some before the private block.
    for spaces in range(4):
        w = Woff2(hmtx)
        blocks(w, spaces)
        data = bytearray(w.build())
        h = dict(zip(FIELDS, struct.unpack(HEADER, data[:48])))
        if h["metaOffset"] + h["metaLength"] < h["privOffset"]:
            data[h["privOffset"] - 1] = 0xFF
            with open(p("padding-not-zero.woff2"), "wb") as f:
                f.write(bytes(data))
            break
    else:
        raise SystemExit("no metadata length leaves padding")

    with open(p("stamp"), "w") as stamp:
        stamp.write("ok\n")


if __name__ == "__main__":
    main()
