// Every font of the installed Noto packages and the variable fonts: each gives a specimen whose
// sample lines hold ink (run under the sanitizers, this is also their check on real fonts).
#include <gtest/gtest.h>

#include <filesystem>

#include "plugins/fontsheet/sheet.h"
#include "plugins/fontsheet/tests/test_support.h"

using namespace lumo::fontsheet;
using lumo::fontsheet_test::ReadBytes;

// Builds a list of font paths, draws the sheet of each into a memory canvas and counts the pixels
// that are not white in its first sample line. The draw log ties the two steps together: DrawSheet
// records where each element went, and the rectangle of the first "sample" record limits the
// count. A load that fails or a sheet without a sample line ends the whole run, while a line
// without ink is reported and the loop goes on.
TEST(FontCorpus, NoSpecimenIsEmpty)
{
    std::vector<std::string> fonts = {"/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"};
    for (const char* fixture :
         {"variable.ttf", "axisonly.ttf", "cjkvariable.ttf", "paintgraph.ttf", "layered.ttf", "svgtest.ttf"})
        fonts.push_back(lumo::fontsheet_test::Fixture(fixture));
    const size_t first = fonts.size();
    for (const char* folder : {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto"})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            fonts.push_back(entry.path().string());
    // Directory iteration has no defined order, so the scanned part is sorted to visit fonts in
    // the same order each run; the fixed entries before `first` stay in front.
    std::sort(fonts.begin() + static_cast<long>(first), fonts.end());
    ASSERT_GT(fonts.size(), 100u); // fonts-noto-core is installed
    const SheetSettings s = ReadSheetSettings("/nonexistent/fontsheet.ini");
    SystemSettings system;
    system.procTtc = true;
    for (const std::string& font : fonts) {
        SCOPED_TRACE(font);
        Specimen specimen;
        ASSERT_EQ(LoadSheetSpecimen(ReadBytes(font), system, s, specimen), 0);
        // Three bytes per pixel, rounded up to a multiple of 4: a width of 101 gives 303 + 3 =
        // 306, masked to 304.
        const size_t stride = (3 * static_cast<size_t>(s.bmpWidth) + 3) & ~size_t(3);
        std::vector<uint8_t> pixels(stride * s.bmpHeight);
        Canvas canvas(pixels.data(), s.bmpWidth, s.bmpHeight, stride);
        DrawLog log;
        DrawSheet(specimen, s, canvas, &log);
        const auto first =
            std::find_if(log.begin(), log.end(), [](const DrawRecord& r) { return r.element == "sample"; });
        ASSERT_NE(first, log.end());
        long ink = 0;
        // The record's rectangle can reach past the canvas, so the rows and the right edge are
        // clipped before pixels are read.
        for (int y = std::max(first->rect.top, 0); y < std::min(first->rect.bottom, s.bmpHeight); ++y)
            for (int x = first->rect.left; x < std::min(first->rect.right, s.bmpWidth); ++x)
                ink += canvas.Pixel(x, y) != 0xFFFFFF;
        EXPECT_GT(ink, 0);
    }
}
