#!/usr/bin/python3
"""Builds the small fonts the fontsheet tests draw, into the folder given as the argument."""
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont

LATIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:,;'\"(!?)+-*/="


def draw_box(pen, advance, height):
    pen.moveTo((50, 0))
    pen.lineTo((50, height))
    pen.lineTo((advance - 50, height))
    pen.lineTo((advance - 50, 0))
    pen.closePath()


def build(path, names, chars=LATIN, fixed=False, cff=False, empty=False, extra_names=(),
          code_pages=None, no_name_table=False):
    """A font whose every character is a solid box standing on the baseline."""
    fb = FontBuilder(1000, isTTF=not cff)
    glyph_names = [".notdef", "space"] + ["g%04X" % ord(c) for c in chars]
    fb.setupGlyphOrder(glyph_names)
    cmap = {32: "space"}
    cmap.update({ord(c): "g%04X" % ord(c) for c in chars})
    fb.setupCharacterMap(cmap)
    # Proportional fonts get two widths so that the pitch is visibly variable.
    advances = {g: 600 if fixed or i % 2 else 800 for i, g in enumerate(glyph_names)}
    heights = {g: 700 for g in glyph_names}
    heights["space"] = 0
    if cff:
        charstrings = {}
        for g in glyph_names:
            pen = T2CharStringPen(advances[g], None)
            if heights[g] and not empty:
                draw_box(pen, advances[g], heights[g])
            charstrings[g] = pen.getCharString()
        fb.setupCFF(names["psName"], {"FullName": names["fullName"]}, charstrings, {})
    else:
        glyphs = {}
        for g in glyph_names:
            pen = TTGlyphPen(None)
            if heights[g] and not empty:
                draw_box(pen, advances[g], heights[g])
            glyphs[g] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (advances[g], 50) for g in glyph_names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names)
    for string, name_id, platform, encoding, language in extra_names:
        fb.font["name"].setName(string, name_id, platform, encoding, language)
    os2 = dict(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    if code_pages is not None:
        os2["ulCodePageRange1"] = code_pages
    fb.setupOS2(**os2)
    if code_pages is not None:
        fb.font["OS/2"].ulCodePageRange1 = code_pages
    fb.setupPost(isFixedPitch=1 if fixed else 0)
    if no_name_table:
        del fb.font["name"]
    fb.save(path)


def names(family, full, version="Version 1.000", copyright="Copyright test"):
    return {"familyName": family, "styleName": "Book", "fullName": full, "psName": family.replace(" ", ""),
            "uniqueFontIdentifier": full, "version": version, "copyright": copyright}


def extract_face(collection, index, path):
    """Copies one face of a collection as a font file of its own, table bytes unchanged."""
    with open(collection, "rb") as f:
        data = f.read()
    offset = struct.unpack(">I", data[12 + 4 * index:16 + 4 * index])[0]
    version, count = struct.unpack(">IH", data[offset:offset + 6])
    records = [struct.unpack(">4sIII", data[offset + 12 + 16 * i:offset + 28 + 16 * i]) for i in range(count)]
    header = data[offset:offset + 12]
    position = 12 + 16 * count
    directory, body = b"", b""
    for tag, checksum, start, length in records:
        directory += struct.pack(">4sIII", tag, checksum, position + len(body), length)
        body += data[start:start + length]
        body += b"\0" * ((4 - len(body) % 4) % 4)
    with open(path, "wb") as f:
        f.write(header + directory + body)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    build(p("vfamily.ttf"), names("Vemtest", "Vemtest Book", copyright="First line\nSecond line"))
    build(p("plain.ttf"), names("Sample Sans", "Sample Sans Book"))
    build(p("plain.otf"), names("Sample Cff", "Sample Cff Book"), cff=True)
    build(p("mono.ttf"), names("Monotest", "Monotest Book"), fixed=True)
    build(p("linebreak.ttf"), names("Breaktest", "Break\nName"))
    build(p("noname.ttf"), names("Nonametest", "Nonametest"), no_name_table=True)
    # The full name's letters are missing from the font, or present but without ink.
    build(p("nameless.ttf"), names("Symtest", "Symtest Book"), chars="xyz0123456789")
    build(p("blank.ttf"), names("Blanktest", "Blanktest Book"), empty=True)
    # A Japanese family record wins over the English one; other languages are never read.
    build(p("japanese.ttf"), names("Engfamily", "Engfamily Book"),
          extra_names=[("Jpfamily", 1, 3, 1, 0x411), ("Cnfamily", 1, 3, 1, 0x804)])
    build(p("chinese.ttf"), names("Engfamily", "Engfamily Book"), extra_names=[("Cnfamily", 1, 3, 1, 0x804)])
    # Full name equal to an installed family: it is underlined when asked.
    build(p("installed.ttf"), names("Installtest", "DejaVu Sans"))
    build(p("kana.ttf"), names("Kanatest", "Kanatest Book"), chars=LATIN + "あア", code_pages=0)
    # A collection of two TrueType faces, and one whose first face has CFF outlines.
    collection = TTCollection()
    collection.fonts = [TTFont(p("vfamily.ttf")), TTFont(p("plain.ttf"))]
    collection.save(p("pair.ttc"))
    collection = TTCollection()
    collection.fonts = [TTFont(p("plain.otf")), TTFont(p("plain.ttf"))]
    collection.save(p("cfffirst.ttc"))
    extract_face("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, p("NotoSansCJKjp.otf"))


main()
