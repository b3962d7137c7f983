// The specimen: loading the font of one call for drawing, and the two layouts (the sheet of
// GetPicture, the small centred sentence of GetPreview).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/fontsheet/settings.h"
#include "plugins/fontsheet/text_engine.h"

namespace lumo::fontsheet {

// The font of one call. `data` is the (altered) font file the engine reads, so it is declared
// first and outlives the engine.
struct Specimen {
    std::vector<uint8_t> data;
    std::unique_ptr<FontEngine> engine;
    std::u16string face; // the altered family name the font is registered under
    int fontsAdded = 0;
    std::u16string fullName;
    std::u16string version;
    std::u16string copyright;
    std::vector<std::u16string> instanceNames; // of a variable font, for the clipboard
};

// Reads the names the sheet needs, alters the family name and registers the font. Returns a
// plug-in result code; on failure `specimen` holds nothing to release but memory.
int LoadSheetSpecimen(std::vector<uint8_t> data, const SystemSettings& system, const SheetSettings& sheet,
                      Specimen& specimen);
// The preview reads no name but the family, with its own collection switch.
int LoadPreviewSpecimen(std::vector<uint8_t> data, bool procTtc, Specimen& specimen);

// What the layout drew, for tests: one record per element, its text, its size in points (0 for
// the fixed-size fonts), the face it was drawn in and its rectangle (for lines the pixels they
// cover; for texts the cell or the rectangle laid out, bottom at the measured height).
struct DrawRecord {
    std::string element;
    std::u16string text;
    int pointSize = 0;
    std::u16string face;
    Rect rect;
};
using DrawLog = std::vector<DrawRecord>;

void DrawSheet(Specimen& specimen, const SheetSettings& settings, Canvas& canvas, DrawLog* log = nullptr);
void DrawPreview(Specimen& specimen, const PreviewSettings& settings, Canvas& canvas, DrawLog* log = nullptr);

// The text GetPicture puts on the clipboard (only used when one of the copy switches is on).
std::u16string ClipboardText(const SystemSettings& system, const Specimen& specimen);

// Whether the font draws the sample (some of its letters, or of its characters when it has none),
// and the font's own text for a sample that it does not draw (at most `maxUnits` code units, never
// a character cut in two; empty when the font draws nothing of its own).
bool SampleReachesFont(const Font& font, std::u16string_view sample);
std::u16string OwnSample(const Font& font, size_t maxUnits);

// A sample line of a variable font: its label and the axis values it is drawn with.
struct SampleStyle {
    using Variations = std::vector<std::pair<uint32_t, float>>;
    std::u16string label;
    Variations variations;
};
// The header text of the axes ("wght 100 400 900   wdth 75 100 100").
std::u16string AxesText(const std::vector<VariationAxis>& axes);
// The lines of a variable font (none for other fonts): the default instance first, then the
// other named instances; without named instances, the two ends of every axis.
std::vector<SampleStyle> InstanceLines(const Font& font);
// The one size of these lines: the first of the size list of at least 24 points, else its largest.
int InstancePoints(const std::array<int, kMaxSampleSizes>& sizes);

// Pieces exposed for tests.
int PointsToPixels(int points); // at 96 dpi, rounded to nearest
std::u16string FilterGlyphs(FontEngine& engine, const std::u16string& face, std::u16string text);
bool NameHasVisibleGlyphs(FontEngine& engine, const std::u16string& face, std::u16string_view name);

} // namespace lumo::fontsheet
