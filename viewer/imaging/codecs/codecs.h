// Single-picture decoders and the frame readers of the animation formats. Stateless: every
// function works on the bytes or the file it is given. All readers of untrusted bytes are
// bounds-checked; a truncated or malformed input gives no result (or depth 0 / orientation 0).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewer/core/geometry.h"
#include "viewer/core/picture_record.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/colour_description.h"
#include "viewer/imaging/decode_options.h"

namespace lumo {

using Bytes = std::span<const uint8_t>;

// Frame 0 of BMP, JPEG, PNG, GIF, TIFF, JPEG XR / HD Photo, ICO, AVIF, HEIF or JPEG XL as
// straight-alpha BGRA; the format is told by the content, not the name. Nothing when no decoder
// takes it, or when `options.cancel` was set while it decoded. A picture that carries its own turn
// comes as coded, its turn named by Bitmap::orientation: a TIFF's Orientation tag, an AVIF's or
// HEIF's rotation and mirror, a JPEG XL's orientation (and so do the frames of an animated AVIF or
// JPEG XL, the pages of a TIFF); an AVIF's or HEIF's clean aperture is already cut out. A JPEG's
// Exif orientation is the view's business (ReadExifOrientation).
//
// With `options.shown`, a format whose decoder can shrink while it decodes is decoded at the
// smallest reduction that still covers it (JPEG: eighths; a still WebP: that size); such a bitmap
// is marked reduced and names the source's size (Bitmap::fullWidth). A non-interlaced PNG is
// averaged down by a power of two as its rows are read, even one too large for any bitmap.
//
// Every decoder attaches the file's colour description to the bitmap it gives (Bitmap::colour):
// an embedded ICC profile (JPEG, PNG, TIFF, WebP, AVIF, HEIF, JPEG XL), PNG's cICP, cHRM and gAMA,
// the coded colours of AVIF and HEIF. Nothing is converted here.
std::optional<Bitmap> DecodeFile(const std::string& path, const DecodeOptions& options = {});
std::optional<Bitmap> DecodeBytes(Bytes bytes, const DecodeOptions& options = {});

// The frame, page or image index as the steps ask for it: -1 is the last of `count`, `count` (or
// more) wraps to the first.
int WrapFrame(int index, int count);

// The upright picture of one coded in Exif orientation `orientation` (1 to 8; anything else is
// taken as upright). Opacity, a reduced decode's full size and the colour description go along;
// CMYK inks kept beside the pixels are turned with them. Nothing when memory runs out.
std::optional<Bitmap> Orient(Bitmap bitmap, uint32_t orientation);

// Raw Orientation value of a JPEG's Exif block, 0 when there is none (and for every file that is
// not a JPEG).
uint32_t ReadExifOrientation(Bytes bytes);
// Rotation (degrees clockwise) and mirror for an orientation value; false (both left alone) for a
// value outside the table.
bool OrientationToView(uint32_t orientation, int& rotation, bool& mirror);

// Source colour depths for the status texts (-1 when the file cannot be read).
int PngSourceDepth(Bytes bytes);
int BmpSourceDepth(const std::string& path);
int TiffSourceDepth(const std::string& path);
// The same rules on bytes already in memory.
int BmpSourceDepth(Bytes bytes);
int TiffSourceDepth(Bytes bytes);

// GIF: frame count, and for `frame` its FrameInfo (rectangle, disposal code, background) and the
// source depth. Nothing when the header cannot be read.
struct GifFrameMeta {
    int count = 0;
    FrameInfo info;
    int depth = -1;
};
// Where each frame's blocks lie in the file. Walking a large animation costs a pass over all of
// it, so a player walks once per file and passes the index with the same bytes to every step.
struct GifFrameBlock {
    size_t start = 0; // the 0x2C of the image descriptor
    size_t end = 0;   // just past the data's zero terminator
    int left = 0, top = 0, width = 0, height = 0;
    uint8_t packed = 0;
    size_t control = 0; // offset of the control extension that applies, 0 when there is none
    size_t controlEnd = 0;
    int loopCount = 0;
};
struct GifIndex {
    size_t headerEnd = 0; // after the logical screen descriptor and the global colour table
    uint8_t screenFlags = 0;
    uint8_t backgroundIndex = 0;
    std::vector<GifFrameBlock> frames;
};
// Malformed or truncated structure ends the walk; the complete frames before it stay indexed.
// Nothing when the header cannot be read.
std::optional<GifIndex> IndexGif(Bytes bytes);
std::optional<GifFrameMeta> ReadGifFrameInfo(Bytes bytes, const GifIndex& index, int frame);
std::optional<GifFrameMeta> ReadGifFrameInfo(Bytes bytes, int frame);
// A stand-alone one-frame GIF of `frame` (its own rectangle), with the delay and loop count its
// blocks give.
struct GifFrameFile {
    std::vector<uint8_t> bytes;
    int delay = 100;   // milliseconds
    int loopCount = 0; // 0: for ever
};
std::optional<GifFrameFile> BuildGifFrame(Bytes bytes, const GifIndex& index, int frame);
std::optional<GifFrameFile> BuildGifFrame(Bytes bytes, int frame);
// The frame count and the extent of every frame taken from the origin: the largest left + width
// and top + height over all image descriptors. One walk, for the canvas of an animation.
struct GifExtent {
    int count = 0;
    int right = 0;
    int bottom = 0;
};
std::optional<GifExtent> ReadGifExtent(Bytes bytes);

// APNG: the frame count its acTL chunk claims, 0 for a PNG without one.
int ApngFrameCount(Bytes bytes);
// APNG: walks the chunks for frame `frame` (0 for a PNG without acTL).
struct ApngMeta {
    bool animated = false; // an acTL chunk exists
    int frameCount = 0;
    int depth = -1;
    FrameInfo info;
};
std::optional<ApngMeta> ParseApngChunks(Bytes bytes, int frame);
// A stand-alone PNG of `frame`, whose code tells whether its pixels are the default image.
std::optional<std::vector<uint8_t>> BuildApngFrame(Bytes bytes, int frame, int code);

// One frame, page or icon image of a file with its metadata. Every reader of several pictures
// says how many there are; the caller wraps the index it wants (WrapFrame) and asks for that one.
struct DecodedFrame {
    Bitmap bitmap;
    FrameInfo info;
    bool hasAlpha = false; // an animation frame's alpha is in use
    int frameCount = 1;
    int depth = -1; // the source's bits per pixel where the reader tells it
};

// WebP, still or animated: the number of frames (1 for a still, 0 for no WebP), and the pixels of
// frame `index` (0 <= index < that) with its metadata.
using WebPFrame = DecodedFrame;
int WebPFrameCount(Bytes bytes);
std::optional<WebPFrame> DecodeWebPFrame(Bytes bytes, int index);
// The canvas size of a WebP; an encoder may trim even the first frame of an animation to the
// part it paints, so the frames alone do not tell it.
struct WebPCanvas {
    int width = 0;
    int height = 0;
};
std::optional<WebPCanvas> ReadWebPCanvas(Bytes bytes);
// A WebP of one picture, no animation: DecodeFile decodes it too, reduced by libwebp's scaling
// when a shown size asks for less.
bool IsWebPStill(Bytes bytes);

// An animated AVIF (image sequence) or JPEG XL. The libraries give every frame whole, composed onto
// the canvas, so a frame simply replaces the one before; its FrameInfo covers the canvas, code 8
// marks the file as animated. Decoding a frame may need the frames before it, so one reader stays
// open for all the steps through a file; it keeps its own copy of the bytes.
class FrameSequence {
  public:
    virtual ~FrameSequence() = default;
    // Whether the reader was opened on exactly these bytes (the same file, still unchanged).
    virtual bool Reads(Bytes bytes) const;
    virtual int FrameCount() const = 0;
    // Frame `index` (0 <= index < FrameCount()). Nothing when the frame does not decode.
    virtual std::optional<DecodedFrame> Frame(int index) = 0;

  protected:
    explicit FrameSequence(Bytes bytes) : bytes_(bytes.begin(), bytes.end()) {}
    // For a reader standing in front of another one, which keeps the bytes and answers Reads.
    FrameSequence() = default;
    Bytes bytes() const { return Bytes(bytes_.data(), bytes_.size()); }

  private:
    std::vector<uint8_t> bytes_;
};
// A reader for an animated AVIF or JPEG XL with at least two frames; nothing for a still picture
// or bytes no decoder takes.
std::unique_ptr<FrameSequence> OpenFrameSequence(Bytes bytes);
// Whether a file that starts with `head` says it is an image sequence (an AVIF's brand) or an
// animation (JPEG XL's basic info); cheap, and enough to know a still from an animation.
bool LooksLikeFrameSequence(Bytes head);

// ICO: the number of images its directory lists, 0 when it is no icon.
int IconImageCount(Bytes bytes);
// ICO: image `index` (0 <= index < IconImageCount) as straight-alpha BGRA, with its depth and the
// count.
std::optional<DecodedFrame> PickIconImage(Bytes bytes, int index);

// TIFF: page `index` (0 <= index < the page count) as straight-alpha BGRA, with its depth and the
// count.
std::optional<DecodedFrame> PickTiffPage(Bytes bytes, int index);
// The number of pages of the TIFF at `path`, reading its directory chain only; 0 when it is none.
int TiffPageCount(const std::string& path);

} // namespace lumo
