// The viewer's picture in memory: 32-bit BGRA, rows top-down, no padding (stride = width * 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "viewer/imaging/colour_description.h"

namespace lumo {

// Pictures beyond this many pixels are refused as unsupported instead of exhausting memory
// (1 GiB of BGRA: far above any real photograph, far below what would take the machine down).
// A fuzzing run under its sanitizers holds far less, and converts a pixel a hundred times slower,
// while a few hundred bytes may rightly describe such a picture (a grid of one repeated tile, a
// flat JPEG XL, a TIFF page of six samples a pixel).
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 20;
#else
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 28;
#endif

class Bitmap {
  public:
    Bitmap() = default;
    // A zero-filled bitmap, or nothing when a side is < 1, the pixel budget is exceeded or the
    // memory cannot be had.
    static std::optional<Bitmap> Create(int width, int height);
    // Takes over `pages`, a mapping of `mappedBytes` (at least width * height * 4) that the bitmap
    // unmaps when it goes; nothing (and the mapping unmapped) when the sides are out of range.
    // Pixels handed over by another process come this way.
    static std::optional<Bitmap> AdoptMapping(int width, int height, void* pages, size_t mappedBytes);

    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    std::optional<Bitmap> Clone() const;

    int width() const { return width_; }
    int height() const { return height_; }
    size_t stride() const { return static_cast<size_t>(width_) * 4; }
    size_t sizeBytes() const { return stride() * static_cast<size_t>(height_); }
    bool empty() const { return !pixels_; }
    // Writable access forgets MarkOpaque: whoever writes may write alpha.
    uint8_t* data()
    {
        opaque_ = false;
        return pixels_.get();
    }
    const uint8_t* data() const { return pixels_.get(); }
    uint8_t* row(int y)
    {
        opaque_ = false;
        return pixels_.get() + stride() * static_cast<size_t>(y);
    }
    const uint8_t* row(int y) const { return pixels_.get() + stride() * static_cast<size_t>(y); }
    // A decoder that wrote alpha 255 into every pixel says so, and AnalyseAlpha need not look at
    // the whole picture again (96 MB for a 24-megapixel photo).
    void MarkOpaque() { opaque_ = true; }
    bool knownOpaque() const { return opaque_; }

    // A decoder may hand out a picture smaller than the source when it is only to be shown
    // shrunk; these name the source's own size, which every text and every use of real pixels
    // goes by. Without MarkReducedFrom they are the bitmap's size.
    void MarkReducedFrom(int fullWidth, int fullHeight)
    {
        fullWidth_ = fullWidth;
        fullHeight_ = fullHeight;
    }
    int fullWidth() const { return fullWidth_ > 0 ? fullWidth_ : width_; }
    int fullHeight() const { return fullHeight_ > 0 ? fullHeight_ : height_; }
    bool reduced() const { return fullWidth() != width_ || fullHeight() != height_; }

    // The colours the decoder found the pixels in; none once they are sRGB or the display's
    // (colour management takes it when it converts). Shared, so a clone costs no profile copy.
    void SetColour(std::shared_ptr<const ColourDescription> colour) { colour_ = std::move(colour); }
    const ColourDescription* colour() const { return colour_.get(); }
    std::shared_ptr<const ColourDescription> TakeColour() { return std::move(colour_); }

    // The turn the pixels are coded in, as an Exif orientation value (1: upright). A decoder of a
    // picture that carries a turn of its own leaves the pixels as coded and says so here; the
    // loader turns every picture upright in one place (Orient), which gives 1 again.
    void SetOrientation(uint32_t orientation) { orientation_ = orientation; }
    uint32_t orientation() const { return orientation_; }

  private:
    int width_ = 0;
    int height_ = 0;
    bool opaque_ = false;
    int fullWidth_ = 0;
    int fullHeight_ = 0;
    uint32_t orientation_ = 1;
    std::shared_ptr<const ColourDescription> colour_;
    // Large blocks are mapped pages of their own (see Create), and so are adopted mappings; the
    // rest come from the heap.
    struct Free {
        size_t mapped; // 0: a heap block
        bool shared;   // an adopted mapping of shared memory
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], Free> pixels_;
};

// 1 when the alpha channel means something: some pixel has alpha below 255 and some pixel has
// alpha above 0 (all-zero alpha, as 24-bit sources give, counts as opaque).
int AnalyseAlpha(const Bitmap& bitmap);
// B, G and R become value * alpha / 255 (integer division), in place.
void PremultiplyAlpha(Bitmap& bitmap);

} // namespace lumo
