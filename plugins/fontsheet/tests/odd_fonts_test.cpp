// Fonts without outlines and fonts whose glyphs leave their own line: every sample line of their
// sheets holds ink, and no line's ink reaches into the next line's.
#include <gtest/gtest.h>

#include <array>

#include "plugins/fontsheet/tests/sheet_support.h"

using namespace lumo::fontsheet;
using namespace lumo::fontsheet_test;

namespace {

struct Ink {
    int top = -1; // first and last row with a pixel changed, -1 when none
    int bottom = -1;
};

// The rows where two drawings of the same sheet differ.
Ink Difference(const Rendered& before, const Rendered& after)
{
    Ink ink;
    for (int y = 0; y < after.canvas->height(); ++y)
        for (int x = 0; x < after.canvas->width(); ++x)
            if (before.canvas->Pixel(x, y) != after.canvas->Pixel(x, y)) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                break;
            }
    return ink;
}

} // namespace

TEST(OddFonts, SampleLinesHoldInkAndKeepApart)
{
    const char* const terminus = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
    const struct {
        std::string font;
        bool textWrap;
        double inkEms; // the height of ink a line has at least, in ems (0: not checked)
    } cases[] = {
        {terminus, false, 0},                  // OpenType bitmap strikes only, fonts-terminus-otb
        {terminus, true, 0},                   //
        {Fixture("bitmapmono.ttf"), false, 0}, // one black-and-white EBDT strike
        {Fixture("bitmapgrey.ttf"), false, 0}, // one grey EBDT strike
        {Fixture("bitmapgrey.ttf"), true, 0},  //
        {Fixture("tall.ttf"), false, 2.6},     // letters 2.7 em above the baseline, digits 1.2 below
        {Fixture("tall.ttf"), true, 3.8},      // the digits wrap onto a row of their own
        {kDejaVuSans, false, 0},               // a plain font, for contrast
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font + (c.textWrap ? " wrapped" : ""));
        SheetSettings s = Defaults();
        s.textWrap = c.textWrap;
        s.fontSizePt = 0;   // the labels share the sample lines' rows
        s.bmpHeight = 1600; // room for every size of the tall font
        // Each line's ink is what drawing it adds to the sheet of the lines before it, which are
        // laid out the same whatever follows them.
        std::array<int, kMaxSampleSizes> sizes{};
        auto previous = RenderSheet(c.font, [&] {
            SheetSettings none = s;
            none.strPtArray = sizes;
            return none;
        }());
        ASSERT_TRUE(previous);
        // The first line keeps apart from everything drawn above it.
        Ink above{0, previous->LowestInk(Rect{0, 0, s.bmpWidth, s.bmpHeight})};
        size_t lines = 0;
        for (size_t k = 0; k < s.strPtArray.size() && s.strPtArray[k] != 0; ++k) {
            sizes[k] = s.strPtArray[k];
            SheetSettings upTo = s;
            upTo.strPtArray = sizes;
            auto current = RenderSheet(c.font, upTo);
            ASSERT_TRUE(current);
            const auto samples = current->All("sample");
            if (samples.size() == k) // the line would start below the canvas
                break;
            ASSERT_EQ(samples.size(), k + 1);
            const Ink ink = Difference(*previous, *current);
            SCOPED_TRACE(std::to_string(sizes[k]) + "pt");
            ASSERT_GE(ink.top, 0) << "no ink";
            EXPECT_GT(ink.top, above.bottom) << "overlaps what is above";
            // Nothing of the line is cut away.
            EXPECT_GE(ink.bottom - ink.top + 1, c.inkEms * PointsToPixels(sizes[k]));
            above = ink;
            previous = std::move(current);
            ++lines;
        }
        EXPECT_GE(lines, 3u);
    }
}

TEST(OddFonts, TallNameStaysWhole)
{
    SheetSettings s = Defaults();
    s.displayInLoadedFont = u"ON";
    s.copyrightPt = 0; // the name alone
    s.versionPt = 0;
    s.strPt = 0;
    s.strPtArray = {};
    const auto sheet = RenderSheet(Fixture("tall.ttf"), s);
    ASSERT_TRUE(sheet);
    int top = -1;
    for (int y = 0; y < s.bmpHeight && top < 0; ++y)
        for (int x = 0; x < s.bmpWidth && top < 0; ++x)
            if (sheet->canvas->Pixel(x, y) != 0xFFFFFF)
                top = y;
    ASSERT_GE(top, 0);
    // The letters of "Talltest Book" stand 2.7 em tall on their baseline.
    EXPECT_GE(sheet->LowestInk(Rect{0, 0, s.bmpWidth, s.bmpHeight}) - top + 1,
              2.6 * PointsToPixels(s.fontNamePt));
    EXPECT_GE(top, s.margin);
}
