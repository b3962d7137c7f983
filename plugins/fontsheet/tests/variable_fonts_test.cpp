// Variable fonts: the axes in the header, one sample line per instance drawn in that instance with
// HarfBuzz's own advances (as hb-view draws them), and the instance names on the clipboard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/platform.h"
#include "plugins/fontsheet/sheet.h"
#include "plugins/fontsheet/tests/sheet_support.h"
#include "plugins/fontsheet/tests/test_support.h"

using namespace lumo::fontsheet;
using lumo::fontsheet_test::Fixture;
using lumo::fontsheet_test::ReadBytes;
using lumo::fontsheet_test::RenderSheet;

namespace {

// Renders whole sheets and checks their recorded draw calls, canvas pixels and clipboard text.
// Each test gets its own sheet from RenderSheet and pulls records out of it by kind, such as
// "axes", "label" or "sample". The width test also rebuilds each instance's font through the
// sheet's own engine and compares its extent with a picture drawn by the external hb-view program,
// which VariationText and HbViewWidth drive. The DejaVu and Inter fonts must therefore be
// installed, and hb-view with them.
const std::string kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

SheetSettings Tall()
{
    SheetSettings s = lumo::fontsheet_test::Defaults();
    // Inter alone gives 18 lines, and the tests expect a record for each of them.
    s.bmpHeight = 1600;
    return s;
}

// The width of the picture hb-view draws of `text` without margins: its advance rounded up.
int HbViewWidth(const std::string& font, const std::string& variations, int px, const std::string& text)
{
    const std::string out = ::testing::TempDir() + "/hb-view.png";
    const std::string command = "hb-view --margin=0 --font-size=" + std::to_string(px) + " --variations='" +
                                variations + "' -O png -o '" + out + "' '" + font + "' '" + text + "'";
    // Every call writes the same file, so a failed run must not go on to read the picture of an
    // earlier one. The -1 is far from the width of any real line and fails the caller's
    // comparison.
    if (std::system(command.c_str()) != 0)
        return -1;
    const std::vector<uint8_t> png = ReadBytes(out);
    // The width is the first field of the header chunk.
    if (png.size() < 24)
        return -1;
    // The signature (8 bytes), chunk length (4) and chunk type (4) come first, then the width,
    // big-endian: 00 00 02 58 gives 600.
    return png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19];
}

// Names every axis, with its default where the instance sets no value: for Inter, wght 700 alone
// gives "wght=700,slnt=0", and no variations give "wght=400,slnt=0".
std::string VariationText(const SampleStyle::Variations& variations, const std::vector<VariationAxis>& axes)
{
    std::string text;
    for (const VariationAxis& axis : axes) {
        float value = axis.defaultValue;
        for (const auto& [tag, v] : variations)
            if (tag == axis.tag)
                value = v;
        char item[64];
        // A tag holds its first letter in the top byte, so 0x77676874 prints as "wght".
        std::snprintf(item, sizeof item, "%s%c%c%c%c=%g", text.empty() ? "" : ",", char(axis.tag >> 24),
                      char(axis.tag >> 16), char(axis.tag >> 8), char(axis.tag), static_cast<double>(value));
        text += item;
    }
    return text;
}

} // namespace

TEST(VariableFonts, HeaderListsTheAxesAndLinesFollowTheInstances)
{
    // An empty `axes` marks a font that is not variable, which also skips the check for one common
    // size below. The order of `labels` counts: the default instance comes first.
    struct Case {
        std::string font;
        std::u16string axes;
        std::vector<std::u16string> labels;
    };
    const Case cases[] = {
        {Fixture("variable.ttf"), u"wght 100 400 900", {u"Regular", u"Thin", u"Medium", u"Bold"}},
        // Without named instances: the default and the ends of each axis.
        {Fixture("axisonly.ttf"), u"wght 100 400 900", {u"Default", u"wght 100", u"wght 900"}},
        {kInter,
         u"wght 100 400 900   slnt -10 0 0",
         {u"Regular", u"Thin", u"Thin Italic", u"Extra Light", u"Extra Light Italic", u"Light",
          u"Light Italic", u"Italic", u"Medium", u"Medium Italic", u"Semi Bold", u"Semi Bold Italic", u"Bold",
          u"Bold Italic", u"Extra Bold", u"Extra Bold Italic", u"Black", u"Black Italic"}},
        // Not variable: the size list as always.
        {lumo::fontsheet_test::kDejaVuSans,
         u"",
         {u"12pt", u"18pt", u"24pt", u"36pt", u"48pt", u"60pt", u"72pt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        auto sheet = RenderSheet(c.font, Tall(), {});
        ASSERT_TRUE(sheet);
        const auto axes = sheet->All("axes");
        // A font without axes need not record any "axes" text; that compares as the empty string.
        EXPECT_EQ(axes.empty() ? u"" : axes[0].text, c.axes);
        std::vector<std::u16string> labels;
        for (const DrawRecord& r : sheet->All("label"))
            labels.push_back(r.text);
        EXPECT_EQ(labels, c.labels);
        // Every instance line is at one size, 24 points from the default list.
        if (!c.axes.empty()) {
            for (const DrawRecord& r : sheet->All("sample"))
                EXPECT_EQ(r.pointSize, 24);
        }
    }
}

TEST(VariableFonts, EachLineIsDrawnInItsInstanceWithHbViewsAdvance)
{
    for (const std::string& file : {Fixture("variable.ttf"), kInter}) {
        SCOPED_TRACE(file);
        const SheetSettings s = Tall();
        auto sheet = RenderSheet(file, s, {});
        ASSERT_TRUE(sheet);
        FontEngine& engine = *sheet->specimen.engine;
        // The probe only supplies axes and instances, so its height does not matter. It comes from
        // the sheet's engine because a face registered from bytes is known to that engine alone.
        const std::unique_ptr<Font> probe = engine.CreateFont({sheet->specimen.face, 10});
        const std::vector<VariationAxis> axes = probe->Axes();
        const std::vector<SampleStyle> styles = InstanceLines(*probe);
        const auto samples = sheet->All("sample");
        // Sample k is paired with style k from here on, so the counts must agree before either is
        // indexed.
        ASSERT_EQ(samples.size(), styles.size());
        const int px = PointsToPixels(24);
        const std::string sentence = lumo::Utf16ToUtf8(s.strEng);
        std::vector<long> ink;
        for (size_t k = 0; k < styles.size(); ++k) {
            // The negative height asks for an em of px pixels, which is what hb-view's font size
            // means; a positive one would set the cell height and give other widths. Proof leaves
            // the outlines unhinted.
            const std::unique_ptr<Font> font = engine.CreateFont(
                {sheet->specimen.face, -px, DefaultCharset, Quality::Proof, styles[k].variations});
            const int ours = font->TextExtent(s.strEng).cx;
            const int theirs = HbViewWidth(file, VariationText(styles[k].variations, axes), px, sentence);
            // One pixel of slack allows for rounding, as hb-view's width is rounded up.
            EXPECT_NEAR(ours, theirs, 1) << lumo::Utf16ToUtf8(styles[k].label);
            long count = 0;
            const Rect& r = samples[k].rect;
            // Counts every pixel in the line's rectangle that is not pure white, so anti-aliased
            // edges count as much as solid ink.
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    count += sheet->canvas->Pixel(x, y) != 0xFFFFFF;
            ink.push_back(count);
        }
        // The outlines follow the instance too: the fixture's boxes widen with the weight.
        if (file == Fixture("variable.ttf")) {
            ASSERT_EQ(ink.size(), 4u); // Regular, Thin, Medium, Bold
            EXPECT_LT(ink[1], ink[0]);
            EXPECT_LT(ink[0], ink[2]);
            EXPECT_LT(ink[2], ink[3]);
        }
    }
}

TEST(VariableFonts, InstanceNamesJoinTheClipboardText)
{
    SystemSettings system;
    system.copyFontName = true;
    system.copyVersion = true;
    auto sheet = RenderSheet(Fixture("variable.ttf"), Tall(), system);
    ASSERT_TRUE(sheet);
    // The names stand in another order than the sample lines: Thin comes before Regular here,
    // while the sheet puts Regular first.
    EXPECT_EQ(ClipboardText(system, sheet->specimen),
              u"Vartest Regular Version 1.000\nThin\nRegular\nMedium\nBold");
    system.copyFontName = false;
    // Without the font name the instance names go too, and only the version is left.
    EXPECT_EQ(ClipboardText(system, sheet->specimen), u"Version 1.000");
}
