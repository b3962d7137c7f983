// Fonts the sheet drew before it learnt colour, variable and own-text specimens must keep their
// pixels: each case's sheet and preview are compared with a digest of the pixels as they were.
#include <gtest/gtest.h>

#include "plugins/fontsheet/sheet.h"
#include "plugins/fontsheet/tests/test_support.h"

using namespace lumo::fontsheet;
using lumo::fontsheet_test::Fixture;
using lumo::fontsheet_test::ReadBytes;

namespace {

// Guards rendering against unintended change by reducing the pixel buffers of a sheet and a
// preview to 64-bit digests and comparing them with stored values. Each case picks a font and the
// options that steer its drawing, then both pictures are drawn into buffers of their own and
// hashed whole, row padding included. A single changed byte is enough to fail a case, and the
// digest does not tell where the pictures differ.
uint64_t Digest(const std::vector<uint8_t>& bytes)
{
    // The stored digests depend on this start value and on the multiplier below, so changing
    // either means recomputing every one of them.
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

// `textWrap` and `displayInLoadedFont` reach only the sheet, whereas `procTtc` and `fontLink`
// apply to the preview too.
struct Case {
    std::string font;
    bool procTtc;
    bool fontLink;
    bool textWrap;
    const char16_t* displayInLoadedFont;
    uint64_t sheet;
    uint64_t preview;
};

} // namespace

TEST(PlainFonts, SheetsAndPreviewsKeepTheirPixels)
{
    const Case cases[] = {
        {lumo::fontsheet_test::kDejaVuSans, false, false, false, u"OFF", 0x1b64ce3106f56f82ull,
         0x801f88bebad54987ull},
        {lumo::fontsheet_test::kDejaVuMono, false, false, true, u"ON", 0xa6f7032b25e9b1f7ull,
         0xb85e65d90b87830aull},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", true, false, false, u"AUTO",
         0x63f7a84e5cd849ccull, 0x4c17c1e8f0803ab5ull},
        {"/usr/share/fonts/truetype/padauk/Padauk-Regular.ttf", false, true, true, u"OFF",
         0xac037dc494ef9d25ull, 0x0a2d831c3e0707abull},
        {Fixture("nameless.ttf"), false, false, false, u"ON", 0x6a68f2d19bbd3d66ull, 0x8cbeb063f37d3bb3ull},
        {Fixture("plain.otf"), false, true, false, u"OFF", 0xa19a57a0d0a5ebfdull, 0xcf23b55bf84f4c28ull},
    };
    for (const Case& c : cases) {
        SheetSettings s = ReadSheetSettings("/nonexistent/fontsheet.ini");
        s.fontLink = c.fontLink;
        s.textWrap = c.textWrap;
        s.displayInLoadedFont = c.displayInLoadedFont;
        SystemSettings system;
        system.procTtc = c.procTtc;
        Specimen specimen;
        ASSERT_EQ(LoadSheetSpecimen(ReadBytes(c.font), system, s, specimen), 0) << c.font;
        const size_t stride = (3 * static_cast<size_t>(s.bmpWidth) + 3) & ~size_t(3);
        // Zero filled, so bytes that drawing leaves alone, such as row padding, add the same to
        // the digest in each run.
        std::vector<uint8_t> pixels(stride * s.bmpHeight);
        Canvas canvas(pixels.data(), s.bmpWidth, s.bmpHeight, stride);
        DrawSheet(specimen, s, canvas);

        PreviewSettings p = ReadPreviewSettings("/nonexistent/fontsheet.ini");
        p.fontLink = c.fontLink;
        Specimen small;
        ASSERT_EQ(LoadPreviewSpecimen(ReadBytes(c.font), c.procTtc, small), 0) << c.font;
        const size_t previewStride = (3 * static_cast<size_t>(p.bmpWidth) + 3) & ~size_t(3);
        std::vector<uint8_t> previewPixels(previewStride * p.bmpHeight);
        Canvas previewCanvas(previewPixels.data(), p.bmpWidth, p.bmpHeight, previewStride);
        DrawPreview(small, p, previewCanvas);

        // Non-fatal checks: a changed sheet still lets the preview and the remaining fonts be
        // compared.
        EXPECT_EQ(Digest(pixels), c.sheet) << c.font;
        EXPECT_EQ(Digest(previewPixels), c.preview) << c.font;
    }
}
