/*
 * Loads a font from memory under an altered family name and draws it as a full sheet or a small
 * centred preview. Loading comes first: it fills a Specimen with the font data, the engine the
 * font is registered in, the face name and the texts, and both drawing functions and the clipboard
 * text read from that. The sheet is laid out from top to bottom with a running y position that
 * each drawn block pushes down. Sample text the font cannot show is replaced by the font's own
 * characters, or has its missing glyphs blanked. An optional log receives the text and rectangle
 * of each drawn element.
 */
#include "plugins/fontsheet/sheet.h"

#include <algorithm>
#include <climits>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"
#include "plugins/fontsheet/font_file.h"

namespace lumo::fontsheet {
namespace {

// Longest sample text kept, in code units.
constexpr size_t kMaxSampleUnits = 4095;
// Longest preview sentence, in code units.
constexpr size_t kMaxPreviewUnits = 63;
// Installed fonts are looked up by at most this many characters of the full name.
constexpr size_t kMaxFaceNameUnits = 31;
// Size of the axes line when the copyright, whose size it takes, is left out.
constexpr int kAxesPoints = 12;
// Sample lines of a variable font at most; fonts with more named instances than fit a sheet exist.
constexpr size_t kMaxInstanceLines = 64;
// A ruler never has more ticks than this, whatever the width of "n" in the font.
constexpr size_t kMaxRulerTicks = 65536;

// A font of `points` points is asked for by its em height.
int EmHeight(int points)
{
    // The negative sign marks the value as an em height. PointsToPixels stays above INT_MIN, so
    // the negation cannot overflow.
    return -PointsToPixels(points);
}

// Bundles what each drawing step needs: the engine that makes fonts, the canvas, the text colour
// and the optional log. It keeps references and a plain pointer and owns none of them, so it must
// not outlive them.
class Drawer {
  public:
    Drawer(FontEngine& engine, Canvas& canvas, uint32_t color, DrawLog* log)
        : engine_(engine), canvas_(canvas), color_(color), log_(log)
    {
    }

    // The result can be null when the engine cannot make the font, so callers test it and leave
    // out the element.
    std::unique_ptr<Font> Make(const std::u16string& face, int height, int charset, Quality quality,
                               const SampleStyle::Variations& variations = {})
    {
        return engine_.CreateFont({face, height, charset, quality, variations});
    }

    // Does nothing without a log, so drawing code can call it unconditionally. It only records and
    // never touches the canvas.
    void Note(const char* element, std::u16string_view text, int points, const std::u16string& face,
              Rect rect)
    {
        if (log_)
            log_->push_back({element, std::u16string(text), points, face, rect});
    }

    // A 1-pixel line from (x, from) towards (x, to), the end point left out.
    void VerticalLine(int x, int from, int to)
    {
        // An upward line still includes its start and leaves out its end: from 10 to 4 fills rows
        // 5 to 10, while from 4 to 10 fills rows 4 to 9.
        const int top = from <= to ? from : to + 1;
        const int bottom = from <= to ? to : from + 1;
        canvas_.FillRect(x, top, x + 1, bottom, color_);
        Note("tick", u"", 0, u"", Rect{x, top, x + 1, bottom});
    }

    // A line from (x0, y) to (x1, y) with a pen `width` pixels wide (0 is the thinnest).
    void HorizontalLine(int x0, int x1, int y, int width)
    {
        const int w = std::max(width, 1);
        // The line is centred on y. A width of 2 at y = 50 fills rows 49 and 50; a width of 1
        // fills row 50 alone.
        const int top = y - w / 2;
        const int left = std::min(x0, x1), right = std::max(x0, x1);
        canvas_.FillRect(left, top, right, top + w, color_);
        Note("underline", u"", 0, u"", Rect{left, top, right, top + w});
    }

    Canvas& canvas() { return canvas_; }
    uint32_t color() const { return color_; }

  private:
    FontEngine& engine_;
    Canvas& canvas_;
    uint32_t color_;
    DrawLog* log_;
};

// Low surrogates of U+E0100 to U+E01EF, which all share the high surrogate 0xDB40. The caller has
// to check that other half.
bool IsVariationLow(char16_t c)
{
    return c >= 0xDD00 && c <= 0xDDEF;
}

std::u16string Cut(std::u16string_view text, size_t units)
{
    return std::u16string(text.substr(0, units));
}

} // namespace

// Converts at 96 pixels per inch and 72 points per inch, rounding to the nearest pixel with halves
// away from zero. 10 points give (960 + 36) / 72 = 13, 8 points give 804 / 72 = 11, and -8 gives
// -11. The arithmetic is 64 bits wide and the result is clamped, so extreme sizes from the
// settings do not overflow.
int PointsToPixels(int points)
{
    const long long scaled = static_cast<long long>(points) * 96;
    const long long pixels = scaled >= 0 ? (scaled + 36) / 72 : -((-scaled + 36) / 72);
    return static_cast<int>(std::clamp<long long>(pixels, INT_MIN + 1, INT_MAX));
}

// Replaces code units the face has no glyph for by spaces, one for one, so the length and the line
// breaks stay as they were. If the test font cannot be made, the text comes back unchanged.
std::u16string FilterGlyphs(FontEngine& engine, const std::u16string& face, std::u16string text)
{
    const std::unique_ptr<Font> test = engine.CreateFont({face, 10, DefaultCharset, Quality::Default});
    if (!test)
        return text;
    // The loop below indexes this list by text position, so it relies on one entry per code unit,
    // with 0xFFFF for a missing glyph.
    const std::vector<uint16_t> glyphs = test->GlyphIndices(text);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            continue;
        // Ideographic variation selectors (U+E0100..U+E01EF) stay: they choose a form, they are
        // not drawn themselves.
        const bool selectorHigh = text[i] == 0xDB40 && i + 1 < text.size() && IsVariationLow(text[i + 1]);
        const bool selectorLow = IsVariationLow(text[i]) && i > 0 && text[i - 1] == 0xDB40;
        // Both halves of a selector are skipped together; blanking only one would leave a lone
        // surrogate in the text.
        if (selectorHigh || selectorLow)
            continue;
        if (glyphs[i] == 0xFFFF)
            text[i] = u' ';
    }
    return text;
}

// Decides for the "AUTO" mode whether the name can be written in the font itself. Each character
// that is not a blank must have a glyph and that glyph must leave ink, so a font that maps letters
// to empty glyphs fails too. An empty or all-blank name passes.
bool NameHasVisibleGlyphs(FontEngine& engine, const std::u16string& face, std::u16string_view name)
{
    const std::unique_ptr<Font> test = engine.CreateFont({face, 10, DefaultCharset, Quality::Default});
    if (!test)
        return false;
    // The ideographic space U+3000 counts as blank like the ASCII one; neither is expected to
    // leave ink.
    auto blank = [](char16_t c) { return c == u' ' || c == 0x3000; };
    const std::vector<uint16_t> glyphs = test->GlyphIndices(name);
    for (size_t i = 0; i < name.size(); ++i) {
        if (!blank(name[i]) && glyphs[i] == 0xFFFF)
            return false;
    }
    // A second pass, because a glyph can exist and still be empty. One inkless character is enough
    // to turn the answer to false.
    bool visible = true;
    for (char16_t c : name) {
        if (!blank(c) && !test->GlyphHasInk(c))
            visible = false;
    }
    return visible;
}

// Loads in an order that matters: the full name is read and checked before any engine is made,
// then the preview loader alters and registers the font, and only then are the optional texts and
// instance names read. On failure the code is returned and the specimen may be partly filled, so
// it should be used only after ResultOk.
int LoadSheetSpecimen(std::vector<uint8_t> data, const SystemSettings& system, const SheetSettings& sheet,
                      Specimen& specimen)
{
    specimen.data = std::move(data);
    NameResult full = ReadName(specimen.data, kNameFullName, system.procTtc);
    if (full.code != ResultOk)
        return full.code;
    if (HasControlCharacter(full.text))
        return ResultUnsupported;
    specimen.fullName = std::move(full.text);
    // The data is moved out of the specimen into the by-value parameter, and the callee moves it
    // back into the same member. The reads below therefore work on the altered bytes.
    if (const int code = LoadPreviewSpecimen(std::move(specimen.data), system.procTtc, specimen);
        code != ResultOk)
        return code;
    if (sheet.versionPt != 0 || system.copyVersion)
        specimen.version = ReadName(specimen.data, kNameVersion, system.procTtc).text;
    if (sheet.copyrightPt != 0 || system.copyCopyright)
        specimen.copyright = ReadName(specimen.data, kNameCopyright, system.procTtc).text;
    // Instance names need a font made from the registered face, so this can only follow the
    // registration. They serve the clipboard text alone; the sheet gets its own styles from
    // InstanceLines.
    if (system.copyFontName)
        if (const std::unique_ptr<Font> font = specimen.engine->CreateFont({specimen.face, 10}))
            for (const NamedInstance& instance : font->NamedInstances())
                specimen.instanceNames.push_back(instance.name);
    return ResultOk;
}

// The common part of loading for sheet and preview. The family name must be altered in the data
// before registration, because the face is then requested by the altered name, which tells it
// apart from an installed font of the original name.
int LoadPreviewSpecimen(std::vector<uint8_t> data, bool procTtc, Specimen& specimen)
{
    specimen.data = std::move(data);
    NameResult family = ReadAndAlterFamily(specimen.data, procTtc);
    if (family.code != ResultOk)
        return family.code;
    specimen.face = AlteredFamily(family.text);
    specimen.engine = std::make_unique<FontEngine>();
    if (!specimen.engine->ok())
        return ResultNoMemory;
    specimen.fontsAdded = specimen.engine->RegisterMemoryFont(specimen.face, specimen.data);
    // A registration that adds no face means the engine could not use the data, although its
    // naming table was readable.
    if (specimen.fontsAdded <= 0)
        return ResultUnsupported;
    return ResultOk;
}

void DrawSheet(Specimen& specimen, const SheetSettings& s, Canvas& canvas, DrawLog* log)
{
    FontEngine& engine = *specimen.engine;
    // With fontLink on, the glyph filter is also skipped for both samples further down, so
    // characters the font lacks reach the engine instead of turning into spaces.
    engine.SetMemoryFontFallback(s.fontLink);
    canvas.Fill(s.background);
    Drawer draw(engine, canvas, s.fontColor, log);
    const uint32_t color = s.fontColor;
    const int M = s.margin;
    const int W = canvas.width();
    const int H = canvas.height();
    const std::u16string system = engine.SystemFace();
    const std::u16string& face = specimen.face;

    // Preparation: the font's own character set picks the sample sentence, its pitch the ruler,
    // its axes and instances a variable font's sample lines.
    std::u16string sentence;
    std::u16string custom = Cut(s.str, kMaxSampleUnits);
    std::vector<VariationAxis> axes;
    std::vector<SampleStyle> styles;
    bool sentenceOwn = false, customOwn = false;
    int rulerSize = s.rulerSize;
    {
        const std::unique_ptr<Font> probe = draw.Make(face, 10, DefaultCharset, Quality::Draft);
        const TextMetrics metrics = probe ? probe->metrics() : TextMetrics{};
        // The character set the font reports picks the sentence: Shift-JIS takes the Japanese one,
        // anything else the English one.
        sentence = Cut(metrics.charset == ShiftJisCharset ? s.strJpn : s.strEng, kMaxSampleUnits);
        // In Windows text metrics this bit is set for a proportional font, despite the constant's
        // usual name. The automatic mode thus keeps the ruler for fixed-pitch fonts only.
        if (s.autoRuler && (metrics.pitchAndFamily & 1))
            rulerSize = 0;
        if (probe) {
            axes = probe->Axes();
            styles = InstanceLines(*probe);
            // Samples the font does not draw give way to its own text (when it has any), which is
            // all drawn in it and so needs no glyph filter.
            const bool sentenceReached = SampleReachesFont(*probe, sentence);
            // A custom text of size 0 is never drawn, so it counts as reached. That avoids
            // gathering the font's own text for nothing.
            const bool customReached = s.strPt == 0 || SampleReachesFont(*probe, custom);
            if (!sentenceReached || !customReached) {
                const std::u16string own = OwnSample(*probe, kMaxSampleUnits);
                // The own text replaces a sample only when there is some. Otherwise the configured
                // sample stays and still goes through the glyph filter.
                sentenceOwn = !sentenceReached && !own.empty();
                customOwn = !customReached && !own.empty();
                if (sentenceOwn)
                    sentence = own;
                if (customOwn)
                    custom = own;
            }
        }
    }
    // Without a base font the sheet keeps its background and nothing else is drawn, since the
    // layout is measured from it.
    const std::unique_ptr<Font> base = draw.Make(system, 10, DefaultCharset, Quality::Draft);
    if (!base)
        return;

    // Ruler unit: the height of "0" in the base font.
    Rect unitRect;
    // A null canvas together with the second flag set only measures; the return value is the
    // height.
    int u = base->DrawText(nullptr, unitRect, u"0", DrawFlags{false, true}, color);
    const std::unique_ptr<Font> label = draw.Make(system, 10, DefaultCharset, Quality::Default);
    int h = 0;
    if (rulerSize != 0) {
        // The ruler is one and a half units high: with u = 12, h is 18. If there is no ruler, h
        // stays 0 and the name line moves up.
        h = u * 3 / 2;
        const std::unique_ptr<Font> ruler = draw.Make(face, EmHeight(rulerSize), AnsiCharset, Quality::Proof);
        // Widths of "n", "nn", "nnn", ... from one measurement, grown until one exceeds the width.
        std::vector<int> widths;
        size_t letters = 64;
        // The run of letters grows from 64 by factors of 4 up to the cap, measuring the whole run
        // afresh each time. If either font is missing the loop does not start, `widths` stays
        // empty and no tick is drawn, so `label` is not used below while null.
        while (ruler && label) {
            widths = ruler->PrefixWidths(std::u16string(letters, u'n'));
            if (widths.empty() || widths.back() > W || letters >= kMaxRulerTicks)
                break;
            letters = std::min(letters * 4, kMaxRulerTicks);
        }
        // Entry n - 1 is the width of n letters, so tick n stands at the right edge of the nth
        // "n", shifted by the left margin.
        for (size_t n = 1; n <= widths.size() && widths[n - 1] <= W; ++n) {
            const int x = M + widths[n - 1];
            if (n % 10 == 0) {
                // Every tenth tick covers only the lower part, from M + u to M + h, because its
                // number stands above it. Every fifth spans the full height and the others the
                // upper part: with M = 4, u = 12 and h = 18 these are rows 16 to 21, 4 to 21 and 4
                // to 15.
                draw.VerticalLine(x, M + u, M + h);
                const std::u16string number = lumo::AnsiToWide(std::to_string(n));
                const Extent extent = label->TextExtent(number);
                const int left = x - extent.cx / 2;
                label->TextOut(canvas, left, M, number, color);
                draw.Note("ruler-number", number, 0, system, Rect{left, M, left + extent.cx, M + extent.cy});
            } else if (n % 5 == 0) {
                draw.VerticalLine(x, M, M + h);
            } else {
                draw.VerticalLine(x, M, M + u);
            }
        }
    } else {
        u = 0;
    }

    // Name line.
    const std::u16string& name = specimen.fullName;
    // The name is cut to the same length as the lookup allows, so a longer full name is compared
    // by its first 31 units.
    const bool installed = s.underlineInstalledFont &&
                           engine.IsFamilyInstalled(std::u16string_view(name).substr(0, kMaxFaceNameUnits));
    const std::u16string_view mode = s.displayInLoadedFont;
    // "ON" forces the font's own face, "AUTO" takes it only if the whole name is visible in it,
    // and any other value uses the system face. The costly glyph test runs only for "AUTO".
    const bool specimenForm = lumo::EqualsFoldAZ(mode, u"ON") ||
                              (lumo::EqualsFoldAZ(mode, u"AUTO") && NameHasVisibleGlyphs(engine, face, name));
    // One margin above the ruler and one below it. With M = 4 and h = 18 the name starts at 26;
    // without a ruler it starts at 8.
    int y0 = 2 * M + h;
    TextMetrics nameMetrics;
    int nameWidth = 0;
    Overhang nameOverhang;
    {
        const std::unique_ptr<Font> nameFont =
            specimenForm ? draw.Make(face, EmHeight(s.fontNamePt), DefaultCharset, Quality::Draft)
                         : draw.Make(system, EmHeight(s.fontNamePt), AnsiCharset, Quality::Default);
        if (nameFont) {
            // A name taller than its font's cell moves down and pushes what follows.
            nameOverhang = nameFont->InkOverhang(name, color);
            y0 += nameOverhang.above;
            const Extent extent = nameFont->TextExtent(name);
            nameWidth = extent.cx;
            nameFont->TextOut(canvas, M, y0, name, color);
            draw.Note("name", name, s.fontNamePt, specimenForm ? face : system,
                      Rect{M, y0, M + extent.cx, y0 + extent.cy});
            nameMetrics = nameFont->metrics();
            // The underline sits at the bottom of the text cell and grows with the name: 32 points
            // give a width of 2, and sizes below 16 give 0, which HorizontalLine raises to 1.
            if (installed)
                draw.HorizontalLine(M, M + extent.cx, y0 + extent.cy, s.fontNamePt / 16);
        }
    }
    if (s.versionPt != 0) {
        const std::unique_ptr<Font> font =
            draw.Make(system, EmHeight(s.versionPt), AnsiCharset, Quality::Proof);
        if (font) {
            const int x = 2 * M + nameWidth;
            // Puts both texts on one baseline. If the name's ascent is 35 and the version's is 13,
            // the version starts 22 pixels lower.
            const int y = y0 + (nameMetrics.ascent - font->metrics().ascent);
            font->TextOut(canvas, x, y, specimen.version, color);
            const Extent extent = font->TextExtent(specimen.version);
            draw.Note("version", specimen.version, s.versionPt, system,
                      Rect{x, y, x + extent.cx, y + extent.cy});
        }
    }
    // This is y0 plus the name's cell height, twice its external leading, the ink below the cell
    // and one more margin. Ink above the cell is added here because y0 already moved down by it.
    int y = 3 * M + h + nameMetrics.height + 2 * nameMetrics.externalLeading + nameOverhang.above +
            nameOverhang.below;

    if (s.copyrightPt != 0) {
        const std::unique_ptr<Font> font =
            draw.Make(system, EmHeight(s.copyrightPt), DefaultCharset, Quality::Proof);
        if (font) {
            font->TextOut(canvas, M, y, specimen.copyright, color);
            Rect measured{M, y, W, H};
            // Measured on a separate rectangle, since the measuring call writes its result there:
            // its right edge goes into the log, and the returned height moves y on.
            const int height =
                font->DrawText(nullptr, measured, specimen.copyright, DrawFlags{false, true}, color);
            draw.Note("copyright", specimen.copyright, s.copyrightPt, system,
                      Rect{M, y, measured.right, y + height});
            y += M + height;
        }
    }

    // A variable font's axes: tag, minimum, default, maximum.
    if (!axes.empty()) {
        const int points = s.copyrightPt != 0 ? s.copyrightPt : kAxesPoints;
        if (const std::unique_ptr<Font> font =
                draw.Make(system, EmHeight(points), DefaultCharset, Quality::Proof)) {
            const std::u16string text = AxesText(axes);
            font->TextOut(canvas, M, y, text, color);
            const Extent extent = font->TextExtent(text);
            draw.Note("axes", text, points, system, Rect{M, y, M + extent.cx, y + extent.cy});
            y += M + extent.cy;
        }
    }

    // The test is on the configured string, so the font's own text can only stand in for a custom
    // text that was asked for.
    if (s.strPt != 0 && !s.str.empty()) {
        std::u16string text = custom;
        if (!s.fontLink && !customOwn)
            text = FilterGlyphs(engine, face, std::move(text));
        const std::unique_ptr<Font> font = draw.Make(face, EmHeight(s.strPt), DefaultCharset, Quality::Proof);
        if (font) {
            Rect area{M, y, W, H};
            font->DrawText(&canvas, area, text, DrawFlags{}, color);
            // A fresh rectangle for the measuring pass, so that nothing the drawing call did to
            // `area` affects the height that moves y on.
            Rect measured{M, y, W, H};
            const int height = font->DrawText(nullptr, measured, text, DrawFlags{false, true}, color);
            draw.Note("custom", text, s.strPt, face, Rect{M, y, W, y + height});
            y += M + height;
        }
    }

    // Done once ahead of the lines, because the sentence and face are the same for each of them
    // and only size or variation differs.
    if (!s.fontLink && !sentenceOwn)
        sentence = FilterGlyphs(engine, face, std::move(sentence));

    // One sample line: the label (the size, or a variable font's instance) and the sentence.
    // Returns whether the next line still starts on the canvas.
    auto sampleLine = [&](int points, const std::u16string& labelText,
                          const SampleStyle::Variations& variations) {
        std::unique_ptr<Font> labelFont;
        // The width of -M makes up for the second margin when there is no label: with M = 4 the
        // sentence starts at -4 + 8 = 4, the plain left margin. With a label 20 wide it starts at
        // 28.
        Extent labelExtent{-M, 0};
        if (s.fontSizePt != 0) {
            labelFont = draw.Make(system, EmHeight(s.fontSizePt), AnsiCharset, Quality::Proof);
            if (labelFont)
                labelExtent = labelFont->TextExtent(labelText);
        }
        const std::unique_ptr<Font> font =
            draw.Make(face, EmHeight(points), DefaultCharset, Quality::Proof, variations);
        int block = 0;
        int centreHeight = 0;
        const int left = labelExtent.cx + 2 * M;
        if (font) {
            // The bottom is twice the canvas height. Lines after the first start above H, so they
            // have more than H rows for their text even near the lower edge.
            Rect area{left, y, W, 2 * H};
            if (s.textWrap) {
                block = font->DrawText(&canvas, area, sentence, DrawFlags{true, false}, color);
                // For wrapped text the label is centred on the sentence's own extent, not on the
                // whole block. With a block of 90, an extent of 30 and a label of 10, it sits 10
                // pixels down instead of 40.
                centreHeight = font->TextExtent(sentence).cy;
            } else {
                font->DrawText(&canvas, area, sentence, DrawFlags{}, color);
                Rect measured{left, y, W, 2 * H};
                block = font->DrawText(nullptr, measured, sentence, DrawFlags{false, true}, color);
                centreHeight = block;
            }
            draw.Note("sample", sentence, points, face, Rect{left, y, W, y + block});
        }
        if (labelFont) {
            // A label taller than the sample would get a negative shift, so it is held at y and
            // cannot run into the line above.
            const int labelY = std::max(y, y + (centreHeight - labelExtent.cy) / 2);
            labelFont->TextOut(canvas, M, labelY, labelText, color);
            draw.Note("label", labelText, s.fontSizePt, system,
                      Rect{M, labelY, M + labelExtent.cx, labelY + labelExtent.cy});
        }
        // The taller of sentence and label decides the step, so small samples beside a large label
        // do not overlap the next line.
        y += M + std::max(block, labelExtent.cy);
        return y < H;
    };
    if (styles.empty()) {
        // The size list ends at its first 0 or at the end of the array; the bounds test has to
        // come first. A line that pushes y to the canvas height or beyond ends the loop early.
        for (size_t k = 0; k < s.strPtArray.size() && s.strPtArray[k] != 0; ++k) {
            const int points = s.strPtArray[k];
            if (!sampleLine(points, lumo::AnsiToWide(std::to_string(points) + "pt"), {}))
                break;
        }
    } else if (const int points = InstancePoints(s.strPtArray); points != 0) {
        // All instances share one size, so the lines differ only in their variation. They stop at
        // the cap or at the bottom of the canvas, whichever comes first.
        for (size_t k = 0; k < styles.size() && k < kMaxInstanceLines; ++k)
            if (!sampleLine(points, styles[k].label, styles[k].variations))
                break;
    }
}

// Draws one sentence centred on the canvas, with the same choice of sentence and own text as the
// sheet but a much shorter limit. If the final font cannot be made, only the background remains.
void DrawPreview(Specimen& specimen, const PreviewSettings& s, Canvas& canvas, DrawLog* log)
{
    FontEngine& engine = *specimen.engine;
    engine.SetMemoryFontFallback(s.fontLink);
    canvas.Fill(s.background);
    Drawer draw(engine, canvas, s.fontColor, log);
    const std::u16string& face = specimen.face;
    std::u16string sentence;
    bool own = false;
    if (const std::unique_ptr<Font> probe = draw.Make(face, 10, DefaultCharset, Quality::Default)) {
        sentence = Cut(probe->metrics().charset == ShiftJisCharset ? s.strJpn : s.strEng, kMaxPreviewUnits);
        if (!SampleReachesFont(*probe, sentence)) {
            std::u16string text = OwnSample(*probe, kMaxPreviewUnits);
            own = !text.empty();
            if (own)
                sentence = std::move(text);
        }
    } else {
        sentence = Cut(s.strEng, kMaxPreviewUnits);
    }
    // The own text needs no filter, since it was chosen from what the font can draw. With fontLink
    // on, the text is passed on unfiltered as well.
    if (!s.fontLink && !own)
        sentence = FilterGlyphs(engine, face, std::move(sentence));
    const std::unique_ptr<Font> font = draw.Make(face, EmHeight(s.fontPt), DefaultCharset, Quality::Proof);
    if (!font)
        return;
    // Measuring starts from an empty rectangle at the origin, so its right and bottom edges come
    // back as the width and height of the text.
    Rect measured{0, 0, 0, 0};
    font->DrawText(nullptr, measured, sentence, DrawFlags{false, true}, s.fontColor);
    const int W = canvas.width();
    const int H = canvas.height();
    // A text 80 wide on a canvas of 120 gets left = 20 and an area from 20 to 100. A text wider
    // than the canvas gives a negative left, so the overhang is shared between both sides.
    const int left = (W - measured.right) / 2;
    const int top = (H - measured.bottom) / 2;
    Rect area{left, top, W - left, H - top};
    font->DrawText(&canvas, area, sentence, DrawFlags{true, false}, s.fontColor);
    draw.Note("preview", sentence, s.fontPt, face, area);
}

std::u16string ClipboardText(const SystemSettings& system, const Specimen& specimen)
{
    std::u16string text;
    if (system.copyFontName)
        text = specimen.fullName;
    if (system.copyVersion) {
        if (!text.empty())
            text += u' ';
        text += specimen.version;
    }
    // The same switch is tested a second time because the instance names have to come after the
    // version, which belongs on the line of the full name.
    if (system.copyFontName)
        for (const std::u16string& instance : specimen.instanceNames) {
            if (!text.empty())
                text += u'\n';
            text += instance;
        }
    if (system.copyCopyright) {
        if (!text.empty())
            text += u'\n';
        text += specimen.copyright;
    }
    return text;
}

} // namespace lumo::fontsheet
