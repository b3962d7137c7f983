// The sheet and preview layouts, checked through what the renderer reports it drew and through
// the pixels it left.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"
#include "plugins/fontsheet/sheet.h"
#include "plugins/fontsheet/tests/sheet_support.h"
#include "plugins/fontsheet/tests/test_support.h"

using namespace lumo::fontsheet;
using lumo::fontsheet_test::Fixture;
using lumo::fontsheet_test::ReadBytes;
using namespace lumo::fontsheet_test;

namespace {

// Cell height of the specimen face at `points`.
int LineHeight(const Rendered& sheet, int points)
{
    return sheet.specimen.engine
        ->CreateFont({sheet.specimen.face, -PointsToPixels(points), DefaultCharset, Quality::Proof})
        ->metrics()
        .height;
}

} // namespace

TEST(SheetLayout, PointsBecomePixelsAt96Dpi)
{
    EXPECT_EQ(PointsToPixels(8), 11);
    EXPECT_EQ(PointsToPixels(12), 16);
    EXPECT_EQ(PointsToPixels(16), 21);
    EXPECT_EQ(PointsToPixels(32), 43);
    EXPECT_EQ(PointsToPixels(-8), -11);
}

TEST(SheetLayout, RulerTicksAndNumbersOnAFixedPitchFont)
{
    SheetSettings s = Defaults();
    s.bmpWidth = 100;
    s.bmpHeight = 120;
    const auto sheet = RenderSheet(Fixture("mono.ttf"), s);
    ASSERT_TRUE(sheet);
    const int M = 4, u = 10, h = 15; // u: the cell height of the 10-pixel base font
    const auto ticks = sheet->All("tick");
    // "n" is 600/1000 of a 13-pixel em: 7.8 pixels, so 12 of them fit into 100 pixels.
    ASSERT_EQ(ticks.size(), 12u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const Rect& t = ticks[i].rect;
        EXPECT_NEAR(t.left, M + n * 7.8, 1.0) << n;
        EXPECT_EQ(t.right, t.left + 1);
        const Rect expected = n % 10 == 0  ? Rect{0, M + u, 0, M + h}
                              : n % 5 == 0 ? Rect{0, M, 0, M + h}
                                           : Rect{0, M, 0, M + u};
        EXPECT_EQ(t.top, expected.top) << n;
        EXPECT_EQ(t.bottom, expected.bottom) << n;
        EXPECT_NE(sheet->canvas->Pixel(t.left, t.top), 0xFFFFFFu) << n;
        EXPECT_EQ(sheet->canvas->Pixel(t.left, t.bottom), 0xFFFFFFu) << n;
    }
    const DrawRecord number = sheet->One("ruler-number");
    EXPECT_EQ(number.text, u"10");
    EXPECT_EQ(number.rect.top, M);
    EXPECT_EQ(number.rect.left, ticks[9].rect.left - (number.rect.right - number.rect.left) / 2);
    EXPECT_EQ(sheet->One("name").rect.top, 2 * M + h);
}

TEST(SheetLayout, RulerOnlyWhereAsked)
{
    SheetSettings s = Defaults();
    // A proportional font gets no ruler while AutoRuler is on.
    auto sheet = RenderSheet(Fixture("plain.ttf"), s);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->All("tick").empty());
    EXPECT_EQ(sheet->One("name").rect.top, 2 * 4);
    s.autoRuler = false;
    sheet = RenderSheet(Fixture("plain.ttf"), s);
    EXPECT_FALSE(sheet->All("tick").empty());
    EXPECT_EQ(sheet->One("name").rect.top, 2 * 4 + 15);
    // RulerSize 0 leaves it out for fixed pitch too; a canvas narrower than one "n" has no tick.
    s.rulerSize = 0;
    sheet = RenderSheet(Fixture("mono.ttf"), s);
    EXPECT_TRUE(sheet->All("tick").empty());
    EXPECT_EQ(sheet->One("name").rect.top, 2 * 4);
    s.rulerSize = 10;
    s.bmpWidth = 7;
    sheet = RenderSheet(Fixture("mono.ttf"), s);
    EXPECT_TRUE(sheet->All("tick").empty());
    EXPECT_EQ(sheet->One("name").rect.top, 2 * 4 + 15);
}

TEST(SheetLayout, NameVersionCopyrightAndCustomStringAdvanceDownTheSheet)
{
    SheetSettings s = Defaults();
    s.margin = 6;
    const int M = 6;
    const auto sheet = RenderSheet(Fixture("vfamily.ttf"), s);
    ASSERT_TRUE(sheet);
    const DrawRecord name = sheet->One("name");
    const DrawRecord version = sheet->One("version");
    const DrawRecord copyright = sheet->One("copyright");
    const DrawRecord custom = sheet->One("custom");
    EXPECT_EQ(name.text, u"Vemtest Book");
    EXPECT_EQ(name.rect.left, M);
    EXPECT_EQ(name.rect.top, 2 * M);
    EXPECT_EQ(version.text, u"Version 1.000");
    EXPECT_EQ(version.rect.left, 2 * M + (name.rect.right - name.rect.left));
    // Name and version share a baseline: neither has letters that reach below it.
    const int nameBase = sheet->LowestInk(name.rect);
    EXPECT_GT(nameBase, name.rect.top);
    EXPECT_NEAR(sheet->LowestInk(version.rect), nameBase, 1);
    // The system face has no external leading, so the next line starts a margin below the name.
    EXPECT_EQ(copyright.rect.top, name.rect.bottom + M);
    EXPECT_EQ(copyright.text, u"First line\n");
    const int copyrightLine = version.rect.bottom - version.rect.top; // same size, same face
    EXPECT_EQ(copyright.rect.bottom - copyright.rect.top, copyrightLine);
    EXPECT_EQ(custom.rect.top, copyright.rect.bottom + M);
    // The default custom string has a line break: two lines of the 16-point font.
    EXPECT_EQ(custom.rect.bottom - custom.rect.top, 2 * LineHeight(*sheet, 16));
    const auto samples = sheet->All("sample");
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples[0].rect.top, custom.rect.bottom + M);
}

TEST(SheetLayout, EmptyTextsStillAdvanceByTheMargin)
{
    SheetSettings s = Defaults();
    const auto sheet = RenderSheet(Fixture("noname.ttf"), s);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->One("name").text, u"");
    const DrawRecord copyright = sheet->One("copyright");
    EXPECT_EQ(copyright.rect.bottom, copyright.rect.top);
    EXPECT_EQ(sheet->One("custom").rect.top, copyright.rect.top + 4);
}

TEST(SheetLayout, WaterfallLinesLabelsAndTheBottomEdge)
{
    SheetSettings s = Defaults();
    const int M = 4;
    auto sheet = RenderSheet(lumo::fontsheet_test::kDejaVuSans, s);
    ASSERT_TRUE(sheet);
    const auto samples = sheet->All("sample");
    const auto labels = sheet->All("label");
    ASSERT_EQ(samples.size(), labels.size());
    ASSERT_GE(samples.size(), 2u);
    for (size_t i = 0; i < samples.size(); ++i) {
        const Rect& line = samples[i].rect;
        const Rect& label = labels[i].rect;
        EXPECT_EQ(labels[i].text, lumo::AnsiToWide(std::to_string(samples[i].pointSize) + "pt"));
        EXPECT_EQ(label.left, M);
        EXPECT_EQ(line.left, label.right + M);
        const int block = line.bottom - line.top, labelHeight = label.bottom - label.top;
        EXPECT_EQ(label.top, std::max(line.top, line.top + (block - labelHeight) / 2));
        EXPECT_LT(line.top, 480);
        if (i + 1 < samples.size())
            EXPECT_EQ(samples[i + 1].rect.top, line.top + M + std::max(block, labelHeight));
        else
            EXPECT_GE(line.top + M + std::max(block, labelHeight), 480); // the next would start at or below
    }
    EXPECT_EQ(samples[0].pointSize, 12);
    // The first line's height is that of the 12-point font, whatever the canvas width.
    EXPECT_EQ(samples[0].rect.bottom - samples[0].rect.top, LineHeight(*sheet, 12));

    // A 0 ends the list; at most 20 sizes are drawn; without labels lines start at the margin.
    s.strPtArray = ParseSizeList(u"12,0,24");
    sheet = RenderSheet(lumo::fontsheet_test::kDejaVuSans, s);
    ASSERT_EQ(sheet->All("sample").size(), 1u);
    s.strPtArray = ParseSizeList(u"4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4,4");
    s.bmpHeight = 2000;
    s.fontSizePt = 0;
    sheet = RenderSheet(lumo::fontsheet_test::kDejaVuSans, s);
    ASSERT_EQ(sheet->All("sample").size(), 20u);
    EXPECT_TRUE(sheet->All("label").empty());
    EXPECT_EQ(sheet->All("sample")[0].rect.left, M);
}

TEST(SheetLayout, WrappedSampleCentresItsLabelOnTheFirstLine)
{
    SheetSettings s = Defaults();
    s.textWrap = true;
    s.bmpWidth = 300;
    s.bmpHeight = 900;
    const auto sheet = RenderSheet(lumo::fontsheet_test::kDejaVuSans, s);
    ASSERT_TRUE(sheet);
    const auto samples = sheet->All("sample");
    const auto labels = sheet->All("label");
    ASSERT_EQ(samples.size(), labels.size());
    const DrawRecord& big = samples.back();
    const int line = LineHeight(*sheet, big.pointSize);
    const int block = big.rect.bottom - big.rect.top;
    EXPECT_GE(block, 3 * line); // the sentence took several lines
    EXPECT_EQ(block % line, 0);
    const Rect& label = labels.back().rect;
    EXPECT_EQ(label.top, big.rect.top + (line - (label.bottom - label.top)) / 2);
    // Every wrapped line on the canvas has ink.
    for (int y = big.rect.top; y + line <= std::min(big.rect.bottom, 900); y += line)
        EXPECT_GE(sheet->LowestInk({big.rect.left, y, 300, y + line}), y) << y;
}

TEST(SheetLayout, SampleSentenceFollowsTheCharacterSet)
{
    SheetSettings s = Defaults();
    auto sheet = RenderSheet(Fixture("NotoSansCJKjp.otf"), s);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->All("sample")[0].text, s.strJpn);
    sheet = RenderSheet(lumo::fontsheet_test::kDejaVuSans, s);
    EXPECT_EQ(sheet->All("sample")[0].text, s.strEng);
    // A font that declares no code pages but has kana counts as Japanese.
    sheet = RenderSheet(Fixture("kana.ttf"), s);
    EXPECT_EQ(sheet->All("sample")[0].text.substr(0, 5), u"Susie");
}

TEST(SheetLayout, WithoutFontLinkMissingCharactersBecomeSpaces)
{
    SheetSettings s = Defaults();
    s.strEng = s.strJpn; // DejaVu Sans has no kana or kanji
    s.str = u"ab\nc\u3042";
    auto sheet = RenderSheet(lumo::fontsheet_test::kDejaVuSans, s);
    ASSERT_TRUE(sheet);
    const std::u16string filtered = sheet->All("sample")[0].text;
    EXPECT_EQ(filtered, u"Susie" + std::u16string(18, u' ') + u"1234567890");
    const DrawRecord custom = sheet->One("custom");
    EXPECT_EQ(custom.text, u"ab\nc ");
    EXPECT_EQ(custom.rect.bottom - custom.rect.top, 2 * LineHeight(*sheet, 16));
    s.fontLink = true;
    sheet = RenderSheet(lumo::fontsheet_test::kDejaVuSans, s);
    EXPECT_EQ(sheet->All("sample")[0].text, s.strJpn);

    // Ideographic variation selectors survive the filter; surrogate halves are looked up alone.
    FontEngine& engine = *sheet->specimen.engine;
    EXPECT_EQ(FilterGlyphs(engine, sheet->specimen.face, u"a\u3042\U000E0100\n\U0001F600"),
              u"a \U000E0100\n  ");
}

TEST(SheetLayout, NameInTheLoadedFontWhenItsGlyphsAreVisible)
{
    struct Case {
        const char* font;
        std::u16string mode;
        bool specimenFace;
    };
    const Case cases[] = {
        {"vfamily.ttf", u"aUtO", true}, {"nameless.ttf", u"Auto", false}, // the name's letters are missing
        {"blank.ttf", u"AUTO", false},                                    // present, but without ink
        {"nameless.ttf", u"on", true},  {"vfamily.ttf", u"OFF", false},
    };
    for (const Case& c : cases) {
        SheetSettings s = Defaults();
        s.displayInLoadedFont = c.mode;
        const auto sheet = RenderSheet(Fixture(c.font), s);
        ASSERT_TRUE(sheet);
        const DrawRecord name = sheet->One("name");
        EXPECT_EQ(name.face == sheet->specimen.face, c.specimenFace) << c.font;
    }
}

TEST(SheetLayout, InstalledNameIsUnderlined)
{
    SheetSettings s = Defaults();
    s.underlineInstalledFont = true;
    auto sheet = RenderSheet(Fixture("installed.ttf"), s); // full name "DejaVu Sans"
    ASSERT_TRUE(sheet);
    const DrawRecord name = sheet->One("name");
    const DrawRecord line = sheet->One("underline");
    EXPECT_EQ(line.rect.left, name.rect.left);
    EXPECT_EQ(line.rect.right, name.rect.right);
    EXPECT_EQ(line.rect.bottom - line.rect.top, 32 / 16);
    EXPECT_EQ(line.rect.top, name.rect.bottom - 1);
    EXPECT_EQ(sheet->canvas->Pixel(name.rect.left + 1, name.rect.bottom), 0x000000u);
    sheet = RenderSheet(Fixture("vfamily.ttf"), s);
    EXPECT_TRUE(sheet->All("underline").empty());
    s.underlineInstalledFont = false;
    sheet = RenderSheet(Fixture("installed.ttf"), s);
    EXPECT_TRUE(sheet->All("underline").empty());
}

TEST(SheetLayout, ColoursOfBackgroundAndText)
{
    SheetSettings s = Defaults();
    s.background = 0x000000;
    s.fontColor = 0x808080;
    s.strPtArray = ParseSizeList(u"72");
    s.fontSizePt = 0;
    const auto sheet = RenderSheet(Fixture("plain.ttf"), s);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->canvas->Pixel(0, 479), 0x000000u);
    // The fixture's letters are solid boxes: the middle of the first one is pure text colour.
    const Rect line = sheet->All("sample")[0].rect;
    const int baseline =
        line.top +
        sheet->specimen.engine->CreateFont({sheet->specimen.face, -96, DefaultCharset, Quality::Proof})
            ->metrics()
            .ascent;
    EXPECT_EQ(sheet->canvas->Pixel(line.left + 20, baseline - 30), 0x808080u);
    EXPECT_EQ(sheet->canvas->Pixel(line.left + 20, baseline + 5), 0x000000u);
}

TEST(PreviewLayout, SentenceCentredOnTheCanvas)
{
    PreviewSettings s = ReadPreviewSettings("/nonexistent/fontsheet.ini");
    s.strEng = u"Abc";
    s.bmpWidth = 121;
    auto preview = RenderPreview(lumo::fontsheet_test::kDejaVuSans, s);
    const DrawRecord text = preview->One("preview");
    EXPECT_EQ(text.text, u"Abc");
    EXPECT_EQ(text.rect.left + text.rect.right, 121);
    EXPECT_EQ(text.rect.top + text.rect.bottom, 90);
    EXPECT_GT(text.rect.left, 40);
    // Ink only inside the centred rectangle.
    EXPECT_GE(preview->LowestInk({0, 0, 121, 90}), text.rect.top);
    EXPECT_EQ(preview->LowestInk({0, 0, text.rect.left, 90}), -1);
    EXPECT_EQ(preview->LowestInk({text.rect.right, 0, 121, 90}), -1);
    preview = RenderPreview(Fixture("NotoSansCJKjp.otf"), s);
    EXPECT_EQ(preview->One("preview").text, s.strJpn);
}

// Padauk carries Graphite tables as well as OpenType ones, and HarfBuzz left to choose shapes it
// with Graphite. The two shapers give this cluster different advances, so its width shows which
// one ran; the sheet after it is drawn in the sanitizer build like every other.
TEST(Shaping, GraphiteFontsAreShapedByTheOpenTypeRules)
{
    const std::string padauk = "/usr/share/fonts/truetype/padauk/Padauk-Regular.ttf";
    const std::vector<uint8_t> bytes = ReadBytes(padauk);
    ASSERT_FALSE(bytes.empty()) << padauk;
    FontEngine engine;
    ASSERT_EQ(engine.RegisterMemoryFont(u"Padauk Specimen", bytes), 1);
    engine.SetMemoryFontFallback(false);
    // At one pixel per font unit (em 1024) widths are in font units: OpenType gives the medial
    // ra 172 and the base 1002 (+158 for the dot below); Graphite puts all 1174 on the medial.
    const auto font = engine.CreateFont({u"Padauk Specimen", -1024, DefaultCharset, Quality::Proof});
    ASSERT_TRUE(font);
    EXPECT_EQ(font->TextExtent(u"\u1000\u103C\u102D\u102F\u1037").cx, 1332);

    SheetSettings s = Defaults();
    s.str = u"\u1019\u103C\u1014\u103A\u1019\u102C \u1000\u103C\u102D\u102F\u1037";
    const auto sheet = RenderSheet(padauk, s);
    ASSERT_TRUE(sheet);
    const DrawRecord custom = sheet->One("custom");
    EXPECT_EQ(custom.text, s.str);
    EXPECT_GT(sheet->LowestInk(custom.rect), custom.rect.top);
}
