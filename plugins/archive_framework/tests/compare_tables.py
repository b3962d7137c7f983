#!/usr/bin/python3
"""compare_tables.py MEMBER ORIGINAL INDEX [MEMBER ORIGINAL INDEX ...]

Checks that each extracted MEMBER holds exactly the tables that fontTools reads from ORIGINAL
(face INDEX of a collection; the index is ignored for other files): same tags, same bytes. Two
exceptions come from WOFF2 originals: where glyf and loca were transformed, fontTools and our
decoder rebuild those tables each in its own byte layout, so there the glyphs are compared; and
head's checkSumAdjustment, a checksum of the whole rebuilt font, depends on where the decoder
puts each table, so it is left out of head's comparison.
Prints every difference and exits with 1 when there is one.
"""
import sys

from fontTools.ttLib import TTFont


def glyphs_equal(member, original):
    mg, og = member["glyf"], original["glyf"]
    if member.getGlyphOrder() != original.getGlyphOrder():
        return False
    for name in original.getGlyphOrder():
        a, b = mg[name], og[name]
        a.expand(mg)
        b.expand(og)
        if a.isComposite() != b.isComposite():
            return False
        if a.isComposite():
            if [(c.glyphName, c.x, c.y) for c in a.components] != [(c.glyphName, c.x, c.y) for c in b.components]:
                return False
        elif a.numberOfContours and (list(a.coordinates) != list(b.coordinates)
                                     or list(a.endPtsOfContours) != list(b.endPtsOfContours)
                                     or bytes(a.flags) != bytes(b.flags)
                                     or a.program.getBytecode() != b.program.getBytecode()):
            return False
    return True


def without_adjustment(head):
    return head[:8] + head[12:]


def compare(member_path, original_path, index):
    member = TTFont(member_path)
    original = TTFont(original_path, fontNumber=index)
    problems = []
    mtags, otags = sorted(member.reader.keys()), sorted(original.reader.keys())
    if mtags != otags:
        return [f"{member_path}: tables {mtags} != {otags}"]
    woff2 = getattr(original.reader, "flavor", None) == "woff2"
    for tag in otags:
        if member.reader[tag] == original.reader[tag]:
            continue
        if woff2 and tag == "head" and without_adjustment(member.reader[tag]) == without_adjustment(
                original.reader[tag]):
            continue
        transformed = woff2 and tag in ("glyf", "loca")
        if transformed and glyphs_equal(member, original):
            continue
        problems.append(f"{member_path}: table {tag} differs from {original_path}#{index}")
    return problems


def main(args):
    problems = []
    for i in range(0, len(args) - 2, 3):
        problems += compare(args[i], args[i + 1], int(args[i + 2]))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
