// What a caller tells a decoder besides the bytes: the size the picture will be shown at, a flag
// that says the picture is no longer wanted, and who hears of finished rows. All of it travels as
// arguments, so a decode depends on nothing but what it is handed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "viewer/core/geometry.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/colour_description.h"

namespace lumo {

// The largest size a picture of the given size will be shown at.
using ShownSize = std::function<Size(int width, int height)>;

// Rows a decoder has finished, so that work on them (their colours converted) overlaps the rest of
// the decode instead of following it. A decoder that tells of rows does so for bands in order from
// the top, and lets the sink settle before its bitmap leaves its hands or is freed.
class RowSink {
  public:
    virtual ~RowSink() = default;
    // Rows [first, end) of a picture `width` pixels wide whose rows start at `pixels`, one stride
    // apart, in the colours `colour` describes. The memory stays the decoder's: it is read and
    // written only until Settle returns.
    virtual void Rows(uint8_t* pixels, int width, const ColourDescription& colour, int first, int end) = 0;
    // Returns once nothing works on the rows any more.
    virtual void Settle() = 0;
};

struct DecodeOptions {
    // Empty: the whole picture. A decoder that can shrink while it decodes gives the smallest
    // reduction that still covers what this names, marked reduced (see Bitmap::fullWidth).
    ShownSize shown;
    // Set: the decoders of large pictures (JPEG, PNG, TIFF) give up between rows, with no result.
    const std::atomic<bool>* cancel = nullptr;
    // Told of finished rows by the decoders that finish them in order (JPEG's RGB route, PNG's
    // rows in order).
    RowSink* rows = nullptr;

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
    void TellRows(Bitmap& bitmap, const ColourDescription& colour, int first, int end) const
    {
        if (rows != nullptr && first < end)
            rows->Rows(bitmap.data(), bitmap.width(), colour, first, end);
    }
    void SettleRows() const
    {
        if (rows != nullptr)
            rows->Settle();
    }
};

} // namespace lumo
