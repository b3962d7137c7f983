// Every picture format the viewer reads itself, one row each: how its files are named, how the
// loader reaches it, whether a file may hold several pictures, and whether the read-ahead may
// decode it. These rows are policy only and name no decoder, so that a process that decodes
// nothing itself still links them; how a format's bytes are told and decoded is the codec layer's
// half of the table (codecs/decoder_table.h), joined to these rows by FormatId.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lumo {

// How the loader reaches a format once no plug-in took the file. Every route but Codecs falls back
// on the codec layer (through the WICExt gate) when it gives nothing.
enum class Route {
    Codecs,        // the codec layer alone
    GifFrames,     // an animation frame by frame, a still one by the codec layer
    PngFrames,     // the same for an APNG
    WebPFrames,    // a still by the codec layer (read ahead reduced), an animation frame by frame
    FrameSequence, // an animated AVIF or JPEG XL frame by frame, only through the gate
    IconImages,    // the images of an icon
    TiffPages,     // the pages of a TIFF of several, only through the gate
    Archive,       // the members of an archive, when SearchInArchive is on
};

// Whether a file may hold several pictures, and how that is told.
enum class SeveralPictures {
    Never,        // one picture
    WhileRead,    // frames or images its own route finds while it reads the file
    SequenceHead, // an image sequence or animation, told by the file's head
    PageCount,    // pages, counted by the codec layer
};

// Whether the read-ahead may decode a file of the format (when no plug-in takes it).
enum class ReadAhead {
    Never,       // its own route reads it when it is shown
    Always,      // the codec layer reads its stills ahead whatever the gate says
    ThroughGate, // when the WICExt gate lets its extension through
};

// What a decoded picture's record gives as the source's depth.
enum class SourceDepth {
    Decoded, // what the decode left in the record
    Routed,  // what its own route read from the file
    Bmp,     // the BMP header's
    Tiff,    // the page's when stepped through pages, else the TIFF header's
    Jpeg,    // 24 bits
};

// Which format a row is, and what joins it to the codec layer's entry for it.
enum class FormatId { Jpeg, Png, Apng, Gif, Bmp, Tiff, Jxr, Ico, Avif, Heif, Jxl, WebP, Zip };

struct Format {
    FormatId id;
    std::string_view name;
    // Lower case, with their dots.
    std::span<const std::string_view> extensions;
    Route route = Route::Codecs;
    SeveralPictures several = SeveralPictures::Never;
    ReadAhead readAhead = ReadAhead::ThroughGate;
    SourceDepth depth = SourceDepth::Decoded;
};

std::span<const Format> Formats();
const Format& FormatRow(FormatId id);
// The row of a lower-case extension, or nothing for one no row names.
const Format* FormatOfExtension(std::string_view extension);

// Whether the codec layer may try a file of `extension` (lower case, with its dot): every
// extension when `codecExtensions` is empty, else those found in it.
bool PassesCodecGate(const std::string& extension, const std::string& codecExtensions);
// Whether the read-ahead may decode a file of `extension` (lower case) when no plug-in takes it.
bool ReadAheadMayDecode(const std::string& extension, const std::string& codecExtensions);

// The extension of a name (with its dot), as the routes compare it: lower case.
std::string LowerExtension(std::string_view extension8);

} // namespace lumo
