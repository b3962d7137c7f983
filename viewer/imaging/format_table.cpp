/*
 * Answers policy questions about picture formats from one constant table. An extension is matched
 * exactly against the rows to find a format, while a FormatId goes straight to its row by
 * position. The read-ahead decision first looks up the row and falls back on the codec gate, a
 * substring test against a configured list, when the row leaves the choice open or no row matches.
 * Lookups expect an extension already in lower case, so callers pass names through the lowering
 * function first. Nothing here changes after start-up, so returned references, pointers and spans
 * stay valid while the program runs.
 */
#include "viewer/imaging/format_table.h"

#include <algorithm>

namespace lumo {
namespace {

using std::string_view_literals::operator""sv;

// The rows keep spans into these arrays rather than copies, so the arrays need static lifetime.
constexpr std::string_view kJpeg[] = {".jpg"sv, ".jpeg"sv};
constexpr std::string_view kPng[] = {".png"sv};
constexpr std::string_view kApng[] = {".apng"sv};
constexpr std::string_view kGif[] = {".gif"sv};
constexpr std::string_view kBmp[] = {".bmp"sv};
constexpr std::string_view kTiff[] = {".tif"sv, ".tiff"sv};
constexpr std::string_view kJxr[] = {".hdp"sv, ".wdp"sv, ".jxr"sv};
constexpr std::string_view kIco[] = {".ico"sv, ".icon"sv};
constexpr std::string_view kAvif[] = {".avif"sv, ".avifs"sv};
constexpr std::string_view kHeif[] = {".heic"sv, ".heif"sv};
constexpr std::string_view kJxl[] = {".jxl"sv};
constexpr std::string_view kWebP[] = {".webp"sv};
constexpr std::string_view kZip[] = {".zip"sv};

// In the order of FormatId, which indexes these rows.
const Format kFormats[] = {
    {.id = FormatId::Jpeg, .name = "JPEG", .extensions = kJpeg, .depth = SourceDepth::Jpeg},
    {.id = FormatId::Png,
     .name = "PNG",
     .extensions = kPng,
     .route = Route::PngFrames,
     .several = SeveralPictures::WhileRead,
     .depth = SourceDepth::Routed},
    // An APNG is decoded by the PNG row; the read-ahead leaves it to its frames.
    {.id = FormatId::Apng,
     .name = "APNG",
     .extensions = kApng,
     .route = Route::PngFrames,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Never,
     .depth = SourceDepth::Routed},
    {.id = FormatId::Gif,
     .name = "GIF",
     .extensions = kGif,
     .route = Route::GifFrames,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Never,
     .depth = SourceDepth::Routed},
    {.id = FormatId::Bmp, .name = "BMP", .extensions = kBmp, .depth = SourceDepth::Bmp},
    {.id = FormatId::Tiff,
     .name = "TIFF",
     .extensions = kTiff,
     .route = Route::TiffPages,
     .several = SeveralPictures::PageCount,
     .depth = SourceDepth::Tiff},
    {.id = FormatId::Jxr, .name = "JPEG XR", .extensions = kJxr},
    {.id = FormatId::Ico,
     .name = "ICO",
     .extensions = kIco,
     .route = Route::IconImages,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Never,
     .depth = SourceDepth::Routed},
    {.id = FormatId::Avif,
     .name = "AVIF",
     .extensions = kAvif,
     .route = Route::FrameSequence,
     .several = SeveralPictures::SequenceHead},
    {.id = FormatId::Heif, .name = "HEIF", .extensions = kHeif},
    {.id = FormatId::Jxl,
     .name = "JPEG XL",
     .extensions = kJxl,
     .route = Route::FrameSequence,
     .several = SeveralPictures::SequenceHead},
    // An animation fails in the codec layer at once, from its header, so the read-ahead may try any.
    {.id = FormatId::WebP,
     .name = "WebP",
     .extensions = kWebP,
     .route = Route::WebPFrames,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Always},
    {.id = FormatId::Zip,
     .name = "ZIP",
     .extensions = kZip,
     .route = Route::Archive,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Never},
};

} // namespace

std::span<const Format> Formats()
{
    return kFormats;
}

const Format& FormatRow(FormatId id)
{
    // There is no range check: Jpeg is 0 and Gif is 3, the fourth row. A FormatId added or moved
    // without its row makes later ids return the wrong row or read past the end.
    return kFormats[static_cast<size_t>(id)];
}

const Format* FormatOfExtension(std::string_view extension)
{
    for (const Format& format : kFormats) {
        // Whole-string comparison, dot included: ".tif" matches, "tif" and ".TIF" do not.
        if (std::ranges::find(format.extensions, extension) != format.extensions.end())
            return &format;
    }
    return nullptr;
}

// Compared in lower case, as a substring, so ".tif" passes by ".tiff".
bool PassesCodecGate(const std::string& extension, const std::string& codecExtensions)
{
    if (codecExtensions.empty())
        return true;
    // find() with an empty string succeeds at position 0, so without the first test a file with no
    // extension would pass any list. Only the list is lowered here; an extension in capitals would
    // not be found.
    return !extension.empty() && LowerExtension(codecExtensions).find(extension) != std::string::npos;
}

bool ReadAheadMayDecode(const std::string& extension, const std::string& codecExtensions)
{
    const Format* format = FormatOfExtension(extension);
    // An extension without a row is left to the gate, so the list can admit formats the table does
    // not name.
    switch (format ? format->readAhead : ReadAhead::ThroughGate) {
    // Decided before the gate is asked: ".gif" is refused even when an empty list would let
    // everything through.
    case ReadAhead::Never:
        return false;
    case ReadAhead::Always:
        return true;
    case ReadAhead::ThroughGate:
        break;
    }
    return PassesCodecGate(extension, codecExtensions);
}

std::string LowerExtension(std::string_view extension8)
{
    std::string lower(extension8);
    for (char& c : lower) {
        // Only ASCII capitals change ('A' 65 becomes 'a' 97), whatever the locale; the bytes of
        // multi-byte UTF-8 characters fall outside the range and stay intact.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return lower;
}

} // namespace lumo
