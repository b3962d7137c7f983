#!/usr/bin/python3
"""Builds the small fonts the fontsheet tests draw, into the folder given as the argument."""
import io
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.TupleVariation import TupleVariation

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


def shapes_font(family, glyphs, cmap, advance=1000):
    """A TrueType font of the given outlines (glyph name to a list of closed point loops)."""
    fb = FontBuilder(1000, isTTF=True)
    order = [".notdef", "space"] + sorted(set(glyphs) - {".notdef", "space"})
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    built = {}
    for g in order:
        pen = TTGlyphPen(None)
        for loop in glyphs.get(g, []):
            pen.moveTo(loop[0])
            for point in loop[1:]:
                pen.lineTo(point)
            pen.closePath()
        built[g] = pen.glyph()
    fb.setupGlyf(built)
    fb.setupHorizontalMetrics({g: (advance if g != ".notdef" else 500, 0) for g in order})
    fb.setupHorizontalHeader(ascent=900, descent=-200)
    fb.setupNameTable(names(family, family + " Book"))
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-200, usWinAscent=900, usWinDescent=200)
    fb.setupPost()
    return fb


SQUARE = [[(100, 0), (100, 800), (900, 800), (900, 0)]]
TRIANGLE = [[(500, 850), (950, 50), (50, 50)]]


def stops(*colours):
    n = len(colours) - 1
    return {"Extend": "pad", "ColorStop": [{"StopOffset": i / n, "PaletteIndex": c, "Alpha": 1.0}
                                           for i, c in enumerate(colours)]}


def build_colr1(path):
    """COLR version 1 glyphs for what the sample fonts leave out: a sweep gradient, composite
    modes, rotation, skew and scale, a reused colour glyph and a clip box that cuts it."""
    fb = shapes_font("Paintgraph", {"sq": SQUARE, "tri": TRIANGLE, "A": [], "B": [], "C": [], "D": []},
                     {32: "space", 0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D"})
    fb.font["CPAL"] = buildCPAL([[(1, 0, 0, 1), (0, 0.6, 0, 1), (0, 0, 1, 1), (1, 0.8, 0, 1)]])
    glyph = lambda g, paint: {"Format": ot.PaintFormat.PaintGlyph, "Glyph": g, "Paint": paint}
    solid = lambda index, alpha=1.0: {"Format": ot.PaintFormat.PaintSolid, "PaletteIndex": index, "Alpha": alpha}
    sweep = {"Format": ot.PaintFormat.PaintSweepGradient, "ColorLine": stops(0, 1, 2, 0),
             "centerX": 500, "centerY": 400, "startAngle": 0, "endAngle": 360}
    linear = {"Format": ot.PaintFormat.PaintLinearGradient, "ColorLine": stops(3, 2),
              "x0": 100, "y0": 0, "x1": 900, "y1": 0, "x2": 100, "y2": 800}
    fb.font["COLR"] = buildCOLR({
        "A": glyph("sq", sweep),
        "B": {"Format": ot.PaintFormat.PaintComposite, "CompositeMode": "multiply",
              "SourcePaint": glyph("tri", solid(0, 0.8)), "BackdropPaint": glyph("sq", linear)},
        "C": {"Format": ot.PaintFormat.PaintColrLayers, "Layers": [
            {"Format": ot.PaintFormat.PaintRotateAroundCenter, "angle": 30, "centerX": 500, "centerY": 400,
             "Paint": glyph("sq", solid(1, 0.6))},
            {"Format": ot.PaintFormat.PaintSkewAroundCenter, "xSkewAngle": 20, "ySkewAngle": 0,
             "centerX": 500, "centerY": 400, "Paint": glyph("tri", solid(2, 0.7))},
            {"Format": ot.PaintFormat.PaintScaleAroundCenter, "scaleX": 0.4, "scaleY": 0.6,
             "centerX": 500, "centerY": 400, "Paint": glyph("sq", solid(0))}]},
        "D": {"Format": ot.PaintFormat.PaintTranslate, "dx": 50, "dy": 0,
              "Paint": {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "A"}},
    }, version=1, clipBoxes={"D": (100, 100, 700, 600)})
    fb.save(path)


def build_colr0(path):
    """COLR version 0: two layers in palette colours, one in the text colour."""
    fb = shapes_font("Layered", {"sq": SQUARE, "tri": TRIANGLE, "bar": [[(0, 300), (0, 500), (1000, 500), (1000, 300)]],
                                 "A": []}, {32: "space", 0x41: "A"})
    fb.font["CPAL"] = buildCPAL([[(1, 0, 0, 1), (0, 0, 1, 1)]])
    fb.font["COLR"] = buildCOLR({"A": [("sq", 0), ("tri", 1), ("bar", 0xFFFF)]}, version=0)
    fb.save(path)


def build_svg(path):
    """SVG glyphs: a red square in a plain document, a blue triangle in a gzip-compressed one
    that also names a second glyph, and a green bar in the text colour (currentColor)."""
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables.S_V_G_ import SVGDocument
    fb = shapes_font("Svgtest", {"A": [], "B": [], "C": []}, {32: "space", 0x41: "A", 0x42: "B", 0x43: "C"})
    order = fb.font.getGlyphOrder()
    gid = {g: order.index(g) for g in "ABC"}
    head = '<svg xmlns="http://www.w3.org/2000/svg">'
    square = head + '<rect id="glyph%d" x="100" y="-800" width="800" height="800" fill="#f00"/></svg>' % gid["A"]
    triangle = (head + '<g id="glyph%d"><path d="M500 -850 L950 -50 L50 -50 Z" fill="#00f"/></g>'
                '<g id="glyph%d"><rect x="0" y="-500" width="1000" height="200" fill="currentColor"/></g></svg>'
                % (gid["B"], gid["C"]))
    svg = newTable("SVG ")
    svg.docList = [SVGDocument(square, gid["A"], gid["A"], False),
                   SVGDocument(triangle, gid["B"], gid["C"], True)]
    fb.font["SVG "] = svg
    fb.save(path)


def build_variable(path, family, instances):
    """A weight axis 100..900 (default 400) that widens every box: advances 600, 800, 1000."""
    fb = FontBuilder(1000, isTTF=True)
    chars = LATIN
    order = [".notdef", "space"] + ["g%04X" % ord(c) for c in chars]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({32: "space", **{ord(c): "g%04X" % ord(c) for c in chars}})
    glyphs = {}
    for g in order:
        pen = TTGlyphPen(None)
        if g != "space":
            draw_box(pen, 800, 700)
        glyphs[g] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (800, 50) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names(family, family + " Regular"))
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupFvar([("wght", 100, 400, 900, "Weight")],
                 [{"location": {"wght": w}, "stylename": n} for w, n in instances])
    variations = {}
    for g in order:
        # Points of the box (right edge moves), then the four phantom points (advance moves).
        moved = lambda dx: [(0, 0), (0, 0), (dx, 0), (dx, 0)] if g != "space" else []
        variations[g] = [TupleVariation({"wght": (-1.0, -1.0, 0)}, moved(-200) + [(0, 0), (-200, 0), (0, 0), (0, 0)]),
                         TupleVariation({"wght": (0, 1.0, 1.0)}, moved(200) + [(0, 0), (200, 0), (0, 0), (0, 0)])]
    fb.setupGvar(variations)
    fb.save(path)


def build_cjk_variable(path):
    """A variable CJK font: Noto Sans CJK JP's outlines of the default sheet's texts, turned into
    TrueType outlines, with a weight axis 400..700 that widens them (Debian ships no variable CJK
    font, and its Regular and Bold masters are not point-compatible)."""
    from fontTools import subset
    from fontTools.pens.cu2quPen import Cu2QuPen
    source = TTFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", fontNumber=0)
    options = subset.Options()
    options.desubroutinize = True
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="Susie\u3067\u30b0\u30e9\u30d5\u30a3\u30c3\u30af\u30b9\u306e\u4e16\u754c\u304c"
                            "\u5e83\u304c\u308a\u307e\u3059\u3002 Noto Sans CJK Variable Test " + LATIN)
    subsetter.subset(source)
    order = source.getGlyphOrder()
    glyph_set = source.getGlyphSet()
    glyphs = {}
    for g in order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[g].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        glyphs[g] = pen.glyph()
    fb = FontBuilder(source["head"].unitsPerEm, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(source.getBestCmap())
    fb.setupGlyf(glyphs)
    metrics = {g: source["hmtx"][g] for g in order}
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=source["hhea"].ascent, descent=source["hhea"].descent)
    fb.setupNameTable(names("Noto Sans CJK Variable Test", "Noto Sans CJK Variable Test Regular"))
    os2 = source["OS/2"]
    fb.setupOS2(sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender,
                usWinAscent=os2.usWinAscent, usWinDescent=os2.usWinDescent)
    fb.font["OS/2"].ulCodePageRange1 = os2.ulCodePageRange1
    fb.font["OS/2"].ulCodePageRange2 = os2.ulCodePageRange2
    fb.setupPost()
    fb.setupFvar([("wght", 400, 400, 700, "Weight")],
                 [{"location": {"wght": w}, "stylename": n} for w, n in ((400, "Regular"), (550, "Medium"),
                                                                        (700, "Bold"))])
    glyf = fb.font["glyf"]
    variations = {}
    for g in order:
        advance = metrics[g][0]
        coordinates = glyf[g].getCoordinates(glyf)[0] if glyf[g].numberOfContours > 0 else []
        deltas = [(round((x - advance / 2) * 0.08), 0) for x, y in coordinates]
        variations[g] = [TupleVariation({"wght": (0, 1.0, 1.0)},
                                        deltas + [(0, 0), (round(advance * 0.08), 0), (0, 0), (0, 0)])]
    fb.setupGvar(variations)
    fb.save(path)


def line_metrics(direction, ascender, descender, width):
    fields = [("ascender", ascender), ("descender", descender), ("widthMax", width),
              ("caretSlopeNumerator", 1), ("caretSlopeDenominator", 0), ("caretOffset", 0),
              ("minOriginSB", 0), ("minAdvanceSB", 0), ("maxBeforeBL", ascender), ("minAfterBL", descender),
              ("pad1", 0), ("pad2", 0)]
    return ('<sbitLineMetrics direction="%s">' % direction +
            "".join('<%s value="%d"/>' % field for field in fields) + "</sbitLineMetrics>")


def build_bitmap_only(path, family, bit_depth, ppem=16):
    """A font without outlines (an empty glyf, as bitmap font converters write it) whose every
    character is an EBDT bitmap of one strike: a hollow box in black and white or in greys."""
    fb = FontBuilder(1000, isTTF=True)
    chars = LATIN
    order = [".notdef", "space"] + ["g%04X" % ord(c) for c in chars]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({32: "space", **{ord(c): "g%04X" % ord(c) for c in chars}})
    fb.setupGlyf({g: TTGlyphPen(None).glyph() for g in order})
    advance = 10
    fb.setupHorizontalMetrics({g: (advance * 1000 // ppem, 0) for g in order})
    ascent, descent = ppem * 3 // 4, ppem // 4
    fb.setupHorizontalHeader(ascent=ascent * 1000 // ppem, descent=-descent * 1000 // ppem)
    fb.setupNameTable(names(family, family + " Book"))
    fb.setupOS2(sTypoAscender=ascent * 1000 // ppem, sTypoDescender=-descent * 1000 // ppem,
                usWinAscent=ascent * 1000 // ppem, usWinDescent=descent * 1000 // ppem)
    fb.setupPost()
    width, height = 8, ascent
    glyphs = []
    for gid, g in enumerate(order[1:], start=1):
        rows = []
        for y in range(height if g != "space" else 1):
            cells = [g != "space" and (y in (0, height - 1) or x in (0, width - 1)) for x in range(width)]
            if bit_depth == 1:
                rows.append("%02x" % sum(0x80 >> x for x, on in enumerate(cells) if on))
            else:
                rows.append("".join("%02x" % ((0xFF if y % 2 else 0x80) if on else 0) for on in cells))
        metrics = ('<SmallGlyphMetrics><height value="%d"/><width value="%d"/><BearingX value="1"/>'
                   '<BearingY value="%d"/><Advance value="%d"/></SmallGlyphMetrics>'
                   % (len(rows), width, len(rows) if g == "space" else height, advance))
        glyphs.append((gid, g, metrics, " ".join(rows)))
    xml = ('<ttFont sfntVersion="\\x00\\x01\\x00\\x00"><EBLC><header version="2.0"/><strike index="0">'
           "<bitmapSizeTable>" + line_metrics("hori", ascent, -descent, width) +
           line_metrics("vert", width // 2, -width // 2, width) +
           '<colorRef value="0"/><startGlyphIndex value="1"/><endGlyphIndex value="%d"/>'
           '<ppemX value="%d"/><ppemY value="%d"/><bitDepth value="%d"/><flags value="1"/>'
           "</bitmapSizeTable>" % (len(order) - 1, ppem, ppem, bit_depth) +
           '<eblc_index_sub_table_1 imageFormat="1" firstGlyphIndex="1" lastGlyphIndex="%d">'
           % (len(order) - 1) +
           "".join('<glyphLoc id="%d" name="%s"/>' % (gid, g) for gid, g, _, _ in glyphs) +
           '</eblc_index_sub_table_1></strike></EBLC><EBDT><header version="2.0"/><strikedata index="0">' +
           "".join('<ebdt_bitmap_format_1 name="%s">%s<rawimagedata>%s</rawimagedata></ebdt_bitmap_format_1>'
                   % (g, metrics, data) for _, g, metrics, data in glyphs) +
           "</strikedata></EBDT></ttFont>")
    fb.font.importXML(io.StringIO(xml))
    fb.save(path)


def build_tall(path):
    """Outlines that leave the font's own line far behind: letters three times as tall as the
    ascent, digits reaching a whole em below the descent."""
    glyphs, cmap = {}, {32: "space"}
    for c in LATIN:
        g = "g%04X" % ord(c)
        cmap[ord(c)] = g
        glyphs[g] = [[(100, -1200), (100, 700), (900, 700), (900, -1200)]] if c.isdigit() else \
            [[(100, 0), (100, 2700), (900, 2700), (900, 0)]]
    shapes_font("Talltest", glyphs, cmap).save(path)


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
    build_colr1(p("paintgraph.ttf"))
    build_colr0(p("layered.ttf"))
    build_svg(p("svgtest.ttf"))
    build_cjk_variable(p("cjkvariable.ttf"))
    build_variable(p("variable.ttf"), "Vartest", [(100, "Thin"), (400, "Regular"), (500, "Medium"), (900, "Bold")])
    build_variable(p("axisonly.ttf"), "Axistest", [])
    build_bitmap_only(p("bitmapmono.ttf"), "Bitmono", 1)
    build_bitmap_only(p("bitmapgrey.ttf"), "Bitgrey", 8)
    build_tall(p("tall.ttf"))


main()
