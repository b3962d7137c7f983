// Every picture format the viewer reads itself, one row each: how its files are named and told,
// how the loader reaches it, whether a file may hold several pictures, and whether the read-ahead
// may decode it. The loader, the codec layer's sniffing and the read-ahead all go by these rows.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_reader.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/codecs/codecs.h"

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

struct Format {
    std::string_view name;
    // Lower case, with their dots.
    std::span<const std::string_view> extensions;
    // Whether bytes are of the format: the whole file, or its first 12 bytes where the format has
    // decodeShown and its first 4 where it has decodeFile. Nothing for a format told by its
    // extension alone.
    bool (*sniff)(Bytes bytes) = nullptr;
    // The codec layer's decoders, frame 0 as straight-alpha BGRA: from the whole file, reduced to
    // a shown size, and from the path (a format read piece by piece). Nothing where the codec
    // layer has no such way.
    std::optional<Bitmap> (*decode)(Bytes file, const DecodeOptions& options) = nullptr;
    std::optional<Bitmap> (*decodeShown)(Bytes file, const DecodeOptions& options) = nullptr;
    std::optional<Bitmap> (*decodeFile)(const std::string& path, const DecodeOptions& options) = nullptr;
    Route route = Route::Codecs;
    SeveralPictures several = SeveralPictures::Never;
    ReadAhead readAhead = ReadAhead::ThroughGate;
    SourceDepth depth = SourceDepth::Decoded;
};

// In the order the codec layer sniffs them.
std::span<const Format> Formats();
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
