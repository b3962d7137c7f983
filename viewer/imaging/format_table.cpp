#include "viewer/imaging/format_table.h"

#include <algorithm>

#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {
namespace {

using std::string_view_literals::operator""sv;

// IsWebPStill looks further into a file than the first bytes, so the head alone tells only a WebP.
std::optional<Bitmap> DecodeWebPStillOnly(Bytes file, const DecodeOptions& options)
{
    if (!IsWebPStill(file))
        return std::nullopt;
    return codec::DecodeWebPStill(file, options);
}

// A decoder with nothing to do with the options: none of them shrinks, stops early or tells rows.
template <std::optional<Bitmap> (*Decode)(Bytes)>
std::optional<Bitmap> Plain(Bytes file, const DecodeOptions&)
{
    return Decode(file);
}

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

// AVIF comes before HEIF: an AVIF counts as HEIF too.
const Format kFormats[] = {
    {.name = "JPEG",
     .extensions = kJpeg,
     .sniff = codec::LooksLikeJpeg,
     .decode = codec::DecodeJpeg,
     .decodeShown = codec::DecodeJpeg,
     .depth = SourceDepth::Jpeg},
    {.name = "PNG",
     .extensions = kPng,
     .sniff = codec::LooksLikePng,
     .decode = codec::DecodePng,
     .decodeShown = codec::DecodePng,
     .route = Route::PngFrames,
     .several = SeveralPictures::WhileRead,
     .depth = SourceDepth::Routed},
    // An APNG is decoded by the PNG row; the read-ahead leaves it to its frames.
    {.name = "APNG",
     .extensions = kApng,
     .sniff = codec::LooksLikePng,
     .route = Route::PngFrames,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Never,
     .depth = SourceDepth::Routed},
    {.name = "GIF",
     .extensions = kGif,
     .sniff = codec::LooksLikeGif,
     .decode = Plain<codec::DecodeGif>,
     .route = Route::GifFrames,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Never,
     .depth = SourceDepth::Routed},
    {.name = "BMP",
     .extensions = kBmp,
     .sniff = codec::LooksLikeBmp,
     .decode = Plain<codec::DecodeBmp>,
     .depth = SourceDepth::Bmp},
    // An uncompressed TIFF is as large as its pixels: reading it whole first would cost as much as
    // decoding it, so libtiff reads it from the path a strip at a time.
    {.name = "TIFF",
     .extensions = kTiff,
     .sniff = codec::LooksLikeTiff,
     .decode = codec::DecodeTiff,
     .decodeFile = codec::DecodeTiffFile,
     .route = Route::TiffPages,
     .several = SeveralPictures::PageCount,
     .depth = SourceDepth::Tiff},
    {.name = "JPEG XR", .extensions = kJxr, .sniff = codec::LooksLikeJxr, .decode = Plain<codec::DecodeJxr>},
    {.name = "ICO",
     .extensions = kIco,
     .sniff = codec::LooksLikeIco,
     .decode = Plain<codec::DecodeIco>,
     .route = Route::IconImages,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Never,
     .depth = SourceDepth::Routed},
    {.name = "AVIF",
     .extensions = kAvif,
     .sniff = codec::LooksLikeAvif,
     .decode = Plain<codec::DecodeAvif>,
     .route = Route::FrameSequence,
     .several = SeveralPictures::SequenceHead},
    {.name = "HEIF", .extensions = kHeif, .sniff = codec::LooksLikeHeif, .decode = Plain<codec::DecodeHeif>},
    {.name = "JPEG XL",
     .extensions = kJxl,
     .sniff = codec::LooksLikeJxl,
     .decode = Plain<codec::DecodeJxl>,
     .route = Route::FrameSequence,
     .several = SeveralPictures::SequenceHead},
    // An animation fails in the codec layer at once, from its header, so the read-ahead may try any.
    {.name = "WebP",
     .extensions = kWebP,
     .sniff = codec::LooksLikeWebP,
     .decode = DecodeWebPStillOnly,
     .decodeShown = codec::DecodeWebPStill,
     .route = Route::WebPFrames,
     .several = SeveralPictures::WhileRead,
     .readAhead = ReadAhead::Always},
    {.name = "ZIP",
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

const Format* FormatOfExtension(std::string_view extension)
{
    for (const Format& format : kFormats) {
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
    return !extension.empty() && LowerExtension(codecExtensions).find(extension) != std::string::npos;
}

bool ReadAheadMayDecode(const std::string& extension, const std::string& codecExtensions)
{
    const Format* format = FormatOfExtension(extension);
    switch (format ? format->readAhead : ReadAhead::ThroughGate) {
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
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return lower;
}

} // namespace lumo
