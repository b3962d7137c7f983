#!/usr/bin/python3
"""Builds the archive plug-ins' test fonts into the folder given as the only argument.

Small fonts come from fontTools' font builder; real ones are the installed DejaVu faces, packed
into collections by fontTools, into WOFF by sfnt2woff-zopfli and fontTools, into WOFF2 by
woff2_compress. Nothing here is committed: the build runs this script.
"""
import os
import shutil
import subprocess
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.ttCollection import TTCollection

DEJAVU = "/usr/share/fonts/truetype/dejavu"


def draw_box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def tiny_font(family, style="Regular", cff=False, extra_tables=()):
    names = [".notdef", "A", "B"]
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    if cff:
        glyphs = {}
        for i, name in enumerate(names):
            pen = T2CharStringPen(600, None)
            draw_box(pen, 100, 0, 500 - 100 * i, 700)
            glyphs[name] = pen.getCharString()
        fb.setupCFF(family.replace(" ", "") + "-" + style, {"FullName": family}, glyphs, {})
    else:
        glyphs = {}
        for i, name in enumerate(names):
            pen = TTGlyphPen(None)
            draw_box(pen, 100, 0, 500 - 100 * i, 700)
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 100) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    font = fb.font
    for tag, data in extra_tables:
        table = newTable(tag)
        table.data = data
        font[tag] = table
    return font


def save(font, path, **kw):
    font.save(path, **kw)
    return path


def collection(fonts, path):
    ttc = TTCollection()
    ttc.fonts = fonts
    ttc.save(path, shareTables=True)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    p = lambda name: os.path.join(out, name)

    # Two faces with identical outlines: the collection stores glyf once, both faces use it.
    # A table of 13 bytes shows the padding rule.
    odd = [("zzzz", bytes(range(1, 14)))]
    save(tiny_font("Tiny", "Regular", extra_tables=odd), p("tiny-a.ttf"))
    save(tiny_font("Tiny", "Bold", extra_tables=odd), p("tiny-b.ttf"))
    save(tiny_font("Tiny Cff", cff=True), p("tiny-cff.otf"))
    collection([TTFont(p("tiny-a.ttf")), TTFont(p("tiny-b.ttf"))], p("tiny.ttc"))
    collection([TTFont(p("tiny-a.ttf")) for _ in range(12)], p("twelve.ttc"))
    # Real faces: DejaVu Sans and Sans Bold, sharing what they have in common.
    collection([TTFont(os.path.join(DEJAVU, "DejaVuSans.ttf")),
                TTFont(os.path.join(DEJAVU, "DejaVuSans-Bold.ttf"))], p("dejavu.ttc"))

    # WOFF 1.0: zopfli's encoder and fontTools', TrueType and CFF flavors.
    shutil.copy(os.path.join(DEJAVU, "DejaVuSansMono.ttf"), p("mono.ttf"))
    run("sfnt2woff-zopfli", "-n", "1", p("mono.ttf"))  # writes mono.woff
    os.rename(p("mono.woff"), p("mono-zopfli.woff"))
    f = TTFont(os.path.join(DEJAVU, "DejaVuSerif.ttf"))
    f.flavor = "woff"
    f.save(p("serif-fonttools.woff"))
    for src, dst in (("tiny-a.ttf", "tiny.woff"), ("tiny-cff.otf", "tiny-cff.woff")):
        f = TTFont(p(src))
        f.flavor = "woff"
        f.save(p(dst))

    # WOFF2 from the reference encoder (it writes <name>.woff2 beside its input).
    shutil.copy(os.path.join(DEJAVU, "DejaVuSansMono.ttf"), p("mono2.ttf"))
    run("woff2_compress", p("mono2.ttf"))
    run("woff2_compress", p("tiny-cff.otf"))
    run("woff2_compress", p("tiny-a.ttf"))

    with open(p("stamp"), "w") as stamp:
        stamp.write("ok\n")


if __name__ == "__main__":
    main()
