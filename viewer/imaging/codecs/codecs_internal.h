// The single-format decoders behind DecodeFile and DecodeBytes. Each takes the whole file (or embedded image)
// and gives straight-alpha BGRA or nothing; none of them reads outside the bytes given.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/decoder.h"

namespace lumo::codec {

std::optional<Bitmap> DecodeBmp(Bytes file);
// A DIB as stored in an icon: header, palette, colour bits of half the header's height, then
// the 1-bit AND mask that makes masked pixels transparent.
std::optional<Bitmap> DecodeIconDib(Bytes dib);
// Shrunk by the decoder as far as the shown size allows; they watch the cancel flag and tell of rows.
std::optional<Bitmap> DecodeJpeg(Bytes file, const DecodeOptions& options = {});
std::optional<Bitmap> DecodePng(Bytes file, const DecodeOptions& options = {});
// The bytes up to the first PNG chunk that claims more than is left, or all of them.
size_t PngWholeChunksLength(Bytes file);
std::optional<Bitmap> DecodeGif(Bytes file);
// Both watch the cancel flag.
std::optional<Bitmap> DecodeTiff(Bytes file, const DecodeOptions& options = {});
// The same from the file itself, read strip by strip instead of whole.
std::optional<Bitmap> DecodeTiffFile(const std::string& path, const DecodeOptions& options = {});
std::optional<Bitmap> DecodeJxr(Bytes file);
std::optional<Bitmap> DecodeIco(Bytes file);
// AVIF, HEIF and JPEG XL are decoded by the module heavy_module.h loads.
// A still WebP, scaled by libwebp to the smallest size that covers the shown size; nothing for an
// animation.
std::optional<Bitmap> DecodeWebPStill(Bytes file, const DecodeOptions& options = {});

// Each format's decoder object over the decoders above (decoder.h); TIFF's also from its path,
// read a strip at a time.
std::unique_ptr<Decoder> CreateBmpDecoder(SharedBytes file);
std::unique_ptr<Decoder> CreateJpegDecoder(SharedBytes file);
std::unique_ptr<Decoder> CreatePngDecoder(SharedBytes file); // APNG frames too
std::unique_ptr<Decoder> CreateGifDecoder(SharedBytes file);
std::unique_ptr<Decoder> CreateTiffDecoder(SharedBytes file);
std::unique_ptr<Decoder> CreateTiffFileDecoder(const std::string& path);
std::unique_ptr<Decoder> CreateJxrDecoder(SharedBytes file);
std::unique_ptr<Decoder> CreateIcoDecoder(SharedBytes file);
std::unique_ptr<Decoder> CreateWebPDecoder(SharedBytes file);

bool LooksLikeBmp(Bytes file);
bool LooksLikeJpeg(Bytes file);
bool LooksLikePng(Bytes file);
bool LooksLikeGif(Bytes file);
bool LooksLikeTiff(Bytes file);
bool LooksLikeJxr(Bytes file);
bool LooksLikeIco(Bytes file);
// ISO base media files told by the brands of their ftyp box: AVIF (still or sequence), or HEIF of
// any other coding. An AVIF also counts as HEIF; the dispatcher asks for AVIF first.
bool LooksLikeAvif(Bytes file);
bool LooksLikeAvifSequence(Bytes file);
bool LooksLikeHeif(Bytes file);
// A bare JPEG XL codestream or the JPEG XL container, by its signature.
bool LooksLikeJxl(Bytes file);
// A RIFF file of WebP form, still or animated.
bool LooksLikeWebP(Bytes file);

// What the meta box says about how to show a HEIF's (or AVIF's) primary image.
struct HeifPresentation {
    // The Exif orientation value of its rotation and mirror properties, taken in their order.
    uint32_t orientation = 1;
    // The clean aperture, already worked out for the coded size given to ReadHeifPresentation.
    bool cropped = false;
    int left = 0, top = 0, width = 0, height = 0;
};
// Nothing when the bytes hold no meta box with a primary item. `width` and `height` are the
// decoded picture's; without them (0) no crop is worked out.
std::optional<HeifPresentation> ReadHeifPresentation(Bytes file, int width = 0, int height = 0);
// The largest output size any grid item declares (the primary image, its alpha or depth), and
// whether every grid's tiles can fill it: libheif allocates the whole declared size before it
// looks at a tile. Nothing when the file holds no grid; a grid whose descriptor cannot be read
// counts as not covered.
struct HeifGrid {
    int64_t width = 0, height = 0;
    bool covered = false;
};
std::optional<HeifGrid> ReadHeifGrid(Bytes file);
// Whether every derived image (grid, identity, overlay) is made of at least one item, each
// declared as an image; libheif 1.15 asserts (aborts) on one that is not.
bool HeifDerivationsResolve(Bytes file);
// A clean aperture as its box codes it: width, height, then the horizontal and vertical offsets of
// its centre, each a fraction (the offsets signed).
struct CleanAperture {
    int64_t numerator[4] = {};
    int64_t denominator[4] = {1, 1, 1, 1};
};
// The part of a width x height picture the aperture keeps, into `out`; false (and `out` left
// alone) when it does not lie inside the picture or a denominator is 0.
bool CleanApertureRect(const CleanAperture& clap, int width, int height, HeifPresentation& out);
// The Exif orientation value of a rotation by `angle` anticlockwise quarter turns (-1: none)
// followed by a mirror (`mirrorMode` 0: top and bottom exchanged, 1: left and right, -1: none).
uint32_t TurnAsExifOrientation(int angle, int mirrorMode);

// The given rectangle of `bitmap`, its opacity and colour description kept; nothing when the
// rectangle does not lie inside it or memory runs out.
std::optional<Bitmap> Crop(Bitmap bitmap, int left, int top, int width, int height);

// Hands a colour description on with the pixels; one that says nothing (sRGB) is left off, so
// colour management has nothing to look at.
void AttachColour(Bitmap& bitmap, ColourDescription&& colour);
void AttachColour(Bitmap& bitmap, const std::shared_ptr<const ColourDescription>& colour);

// Whether an ICC profile describes CMYK inks: only such a profile can take a file's inks.
bool IsCmykProfile(const std::vector<uint8_t>& icc);

// Worker threads a library decoder may use: one per core.
int DecoderThreads();

// 16-bit samples of `bits` significant bits to 8 bits, rounded to nearest (v * 255 / max).
class DepthReducer {
  public:
    explicit DepthReducer(int bits);
    uint8_t operator()(uint16_t v) const { return table_[v < table_.size() ? v : table_.size() - 1]; }

  private:
    std::vector<uint8_t> table_;
};

} // namespace lumo::codec
