// Colour glyphs against a browser's rendering of the same glyphs at the same size, and the
// specimens of colour fonts: coloured, in the font's own text, without overlapping lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/platform.h"
#include "plugins/fontsheet/sheet.h"
#include "plugins/fontsheet/tests/sheet_support.h"
#include "plugins/fontsheet/tests/test_support.h"

using namespace lumo::fontsheet;
using lumo::fontsheet_test::Defaults;
using lumo::fontsheet_test::Fixture;
using lumo::fontsheet_test::Picture;
using lumo::fontsheet_test::ReadBytes;
using lumo::fontsheet_test::RenderSheet;

namespace {

// $LUMO_TESTDATA_DIR points elsewhere when the checkout does not sit beside the public corpora.
const std::string kColourFonts = [] {
    const char* env = std::getenv("LUMO_TESTDATA_DIR");
    return std::string(env && *env ? env : LUMO_TESTDATA_DIR) + "/color-fonts/";
}();
const std::string kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const char16_t* const kSamples =
    u"radial_repeat linear_reflect simple_radial linear_transform gradient_stop_opacity";
const char16_t* const kEmojiText = u"\u231a\u231b\u23e9\U0001F600\U0001F389";

std::string Reference(const std::string& name)
{
    return std::string(FONTSHEET_REFERENCES) + "/" + name + ".ppm";
}

bool IsInk(uint32_t rgb)
{
    const int r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return std::max({255 - r, 255 - g, 255 - b}) > 24;
}

bool IsColoured(uint32_t rgb)
{
    const int r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) > 48;
}

struct Box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool empty() const { return right < left; }
};

Box InkBox(const Picture& p)
{
    Box box;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (IsInk(p.rgb[static_cast<size_t>(y) * p.width + x]))
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                       std::max(box.bottom, y)};
    return box;
}

// Our rendering of `text` in the font at an em of `px` pixels, black, from (20, 20) on white.
Picture Ours(const std::string& font, std::u16string_view text, int px, int width, int height)
{
    const std::vector<uint8_t> data = ReadBytes(font);
    FontEngine engine;
    EXPECT_GT(engine.RegisterMemoryFont(u"Reference", data), 0) << font;
    const std::unique_ptr<Font> drawn =
        engine.CreateFont({u"Reference", -px, DefaultCharset, Quality::Proof});
    const size_t stride = (3 * static_cast<size_t>(width) + 3) & ~size_t(3);
    std::vector<uint8_t> pixels(stride * height);
    Canvas canvas(pixels.data(), width, height, stride);
    canvas.Fill(0xFFFFFF);
    if (drawn)
        drawn->TextOut(canvas, 20, 20, text, 0x000000);
    Picture out{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.rgb.push_back(canvas.Pixel(x, y));
    return out;
}

// Mean difference per channel (0..255) over the reference's ink box, with our picture moved so
// that the two ink boxes start together, give or take a few pixels (the browser places the line
// by its own line-height rules).
double Difference(const Picture& ours, const Picture& reference, const Box& ourBox, const Box& refBox)
{
    double best = 1e9;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int ox = ourBox.left - refBox.left + dx, oy = ourBox.top - refBox.top + dy;
            double sum = 0;
            long count = 0;
            for (int y = refBox.top; y <= refBox.bottom; ++y)
                for (int x = refBox.left; x <= refBox.right; ++x) {
                    const int sx = x + ox, sy = y + oy;
                    const uint32_t a = reference.rgb[static_cast<size_t>(y) * reference.width + x];
                    const uint32_t b = sx >= 0 && sy >= 0 && sx < ours.width && sy < ours.height
                                           ? ours.rgb[static_cast<size_t>(sy) * ours.width + sx]
                                           : 0xFFFFFF;
                    for (int shift = 0; shift <= 16; shift += 8)
                        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                        static_cast<int>((b >> shift) & 0xFF));
                    count += 3;
                }
            best = std::min(best, sum / static_cast<double>(count));
        }
    return best;
}

} // namespace

TEST(ColourGlyphs, MatchTheBrowsersRenderingOfTheSameGlyphs)
{
    struct Case {
        const char* reference;
        std::string font;
        std::u16string text;
        int px;
        double tolerance; // mean difference per channel
    };
    const Case cases[] = {
        {"colr1_glyf", kColourFonts + "samples-glyf_colr_1.ttf", kSamples, 48, 4.0},
        {"colr1_cff", kColourFonts + "samples-cff_colr_1.otf", kSamples, 48, 4.0},
        // The SVG builds hold the same artwork as the COLR ones: the browser's COLR rendering is
        // their reference too (it draws no SVG glyphs itself).
        {"colr1_glyf", kColourFonts + "samples-picosvg.ttf", kSamples, 48, 6.0},
        {"colr1_glyf", kColourFonts + "samples-untouchedsvg.ttf", kSamples, 48, 6.0},
        {"sbix", kColourFonts + "samples-sbix.ttf", kSamples, 48, 6.0},
        {"paintgraph", Fixture("paintgraph.ttf"), u"ABCD", 96, 4.0},
        {"layered", Fixture("layered.ttf"), u"AA", 96, 4.0},
        {"emoji64", kEmoji, kEmojiText, 64, 6.0},
        // Shrunk from a 109-pixel strike: interpolation alone gives 13.8 here, the area filter 11.7.
        {"emoji20", kEmoji, kEmojiText, 20, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + " against " + c.reference);
        const Picture reference = lumo::fontsheet_test::ReadPpm(Reference(c.reference));
        ASSERT_GT(reference.width, 0);
        const Picture ours = Ours(c.font, c.text, c.px, reference.width, reference.height);
        const Box refBox = InkBox(reference), ourBox = InkBox(ours);
        ASSERT_FALSE(refBox.empty());
        ASSERT_FALSE(ourBox.empty());
        // Same extent: the glyphs are drawn at the size asked for and advance alike.
        EXPECT_NEAR(ourBox.right - ourBox.left, refBox.right - refBox.left, 3);
        EXPECT_NEAR(ourBox.bottom - ourBox.top, refBox.bottom - refBox.top, 3);
        const double difference = Difference(ours, reference, ourBox, refBox);
        EXPECT_LT(difference, c.tolerance);
    }
}

TEST(ColourSpecimens, EveryLineInColourInTheFontsOwnTextWithoutOverlap)
{
    struct Case {
        std::string font;
        std::u16string ownText; // the beginning of the sample lines
    };
    const Case cases[] = {
        // Their letters draw nothing: the words their ligatures form.
        {kColourFonts + "samples-glyf_colr_1.ttf", u"gradient_stop_opacity linear_transform"},
        {kColourFonts + "samples-cff_colr_1.otf", u"gradient_stop_opacity linear_transform"},
        {kColourFonts + "samples-picosvg.ttf", u"gradient_stop_opacity linear_transform"},
        {kColourFonts + "samples-sbix.ttf", u"gradient_stop_opacity linear_transform"},
        // Its characters, beyond the ASCII digits and signs it carries, in groups of eight.
        {kEmoji, u"\u203c\u2049\u2122\u2139\u2194\u2195\u2196\u2197 \u2198"},
        {Fixture("paintgraph.ttf"), u"ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        SheetSettings s = Defaults();
        s.bmpHeight = 1200; // room for every size
        auto sheet = RenderSheet(c.font, s);
        ASSERT_TRUE(sheet);
        std::vector<DrawRecord> samples;
        for (const DrawRecord& r : sheet->log)
            if (r.element == "sample")
                samples.push_back(r);
        ASSERT_EQ(samples.size(), 7u);
        for (size_t k = 0; k < samples.size(); ++k) {
            const DrawRecord& line = samples[k];
            EXPECT_EQ(line.text.substr(0, c.ownText.size()), c.ownText);
            // Colour in the line; the gap before the next line stays clear (its edge rows aside,
            // where anti-aliasing of a glyph ending on the cell's edge may show).
            const int next = k + 1 < samples.size() ? samples[k + 1].rect.top : line.rect.bottom + s.margin;
            bool coloured = false;
            for (int y = line.rect.top; y < next - 1; ++y)
                for (int x = line.rect.left; x < s.bmpWidth; ++x) {
                    const uint32_t p = sheet->canvas->Pixel(x, y);
                    if (y < line.rect.bottom) {
                        coloured = coloured || IsColoured(p);
                    } else if (y > line.rect.bottom) {
                        EXPECT_FALSE(IsInk(p)) << line.pointSize << "pt at " << x << "," << y;
                    }
                }
            EXPECT_TRUE(coloured) << line.pointSize << "pt";
        }
    }
}

TEST(OwnText, ReplacesOnlySamplesWhoseLettersTheFontDoesNotDraw)
{
    struct Case {
        std::string font;
        std::u16string sentence;
        std::u16string shown;
    };
    const Case cases[] = {
        // The emoji font draws the digits of the default sentence, but none of its letters.
        {kEmoji, Defaults().strEng, u"\u203c\u2049\u2122\u2139\u2194\u2195\u2196\u2197 \u2198"},
        {Fixture("paintgraph.ttf"), Defaults().strEng, u"ABCD"},
        // One letter drawn keeps the sentence, its other characters shown as spaces.
        {Fixture("paintgraph.ttf"), u"A quick sentence", u"A" + std::u16string(15, u' ')},
        // A sentence without letters counts by its other characters.
        {Fixture("nameless.ttf"), u"1 2", u"1 2"},
        {Fixture("paintgraph.ttf"), u"1 2", u"ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + " " + lumo::Utf16ToUtf8(c.sentence));
        SheetSettings s = Defaults();
        s.strEng = c.sentence;
        auto sheet = RenderSheet(c.font, s);
        ASSERT_TRUE(sheet);
        for (const DrawRecord& r : sheet->log) {
            if (r.element == "sample") {
                EXPECT_EQ(r.text.substr(0, c.shown.size()), c.shown);
            }
        }
    }
}

TEST(ColourGlyphs, ForegroundEntriesTakeTheTextColour)
{
    struct Case {
        std::string font;
        std::u16string text; // a glyph with a palette colour and one in the text colour
    };
    const Case cases[] = {
        {Fixture("layered.ttf"), u"A"},  // a layer of palette index 0xFFFF
        {Fixture("svgtest.ttf"), u"AC"}, // currentColor, in a compressed document
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const std::vector<uint8_t> data = ReadBytes(c.font);
        FontEngine engine;
        ASSERT_GT(engine.RegisterMemoryFont(u"Colours", data), 0);
        const std::unique_ptr<Font> font =
            engine.CreateFont({u"Colours", -64, DefaultCharset, Quality::Proof});
        std::vector<uint8_t> pixels(3 * 200 * 100);
        Canvas canvas(pixels.data(), 200, 100, 3 * 200);
        canvas.Fill(0xFFFFFF);
        font->TextOut(canvas, 10, 10, c.text, 0x808080);
        long red = 0, grey = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                red += canvas.Pixel(x, y) == 0xFF0000;
                grey += canvas.Pixel(x, y) == 0x808080;
            }
        EXPECT_GT(red, 100);
        EXPECT_GT(grey, 100);
    }
}

TEST(OwnText, PreviewsShowItTooWithoutCuttingACharacter)
{
    struct Case {
        std::string font;
        std::u16string start;
    };
    const Case cases[] = {
        {kEmoji, u"\u203c\u2049\u2122"},
        // Cuneiform signs lie beyond the 16-bit range: two code units each, never split by the limit.
        {"/usr/share/fonts/truetype/noto/NotoSansCuneiform-Regular.ttf", u"\U00012000\U00012001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const PreviewSettings s = ReadPreviewSettings("/nonexistent/fontsheet.ini");
        auto preview = lumo::fontsheet_test::RenderPreview(c.font, s);
        ASSERT_TRUE(preview);
        const std::u16string text = preview->One("preview").text;
        EXPECT_EQ(text.substr(0, c.start.size()), c.start);
        ASSERT_FALSE(text.empty());
        EXPECT_LE(text.size(), 63u);
        EXPECT_FALSE(text.back() >= 0xD800 && text.back() <= 0xDBFF);
        bool ink = false;
        for (int y = 0; y < s.bmpHeight && !ink; ++y)
            for (int x = 0; x < s.bmpWidth && !ink; ++x)
                ink = IsInk(preview->canvas->Pixel(x, y));
        EXPECT_TRUE(ink);
    }
    // At any limit the text is the longest beginning of the whole that fits and ends on a whole
    // character (a letter of two units, or a letter and the space before it, may not fit).
    auto cuneiform =
        lumo::fontsheet_test::RenderPreview("/usr/share/fonts/truetype/noto/NotoSansCuneiform-Regular.ttf",
                                            ReadPreviewSettings("/nonexistent/fontsheet.ini"));
    ASSERT_TRUE(cuneiform);
    const std::unique_ptr<Font> font = cuneiform->specimen.engine->CreateFont({cuneiform->specimen.face, 10});
    const std::u16string whole = OwnSample(*font, 4095);
    ASSERT_GT(whole.size(), 63u);
    for (size_t limit = 1; limit <= whole.size(); ++limit) {
        const std::u16string cut = OwnSample(*font, limit);
        EXPECT_LE(cut.size(), limit);
        EXPECT_GE(cut.size() + 3, limit) << limit;
        EXPECT_EQ(whole.substr(0, cut.size()), cut);
        if (!cut.empty()) {
            EXPECT_FALSE(cut.back() >= 0xD800 && cut.back() <= 0xDBFF) << limit;
        }
    }
}
