// Rows a decoder has finished, told to whoever decodes on its thread, so that work on them (their
// colours converted) overlaps the rest of the decode instead of following it. The thread names its
// watcher for as long as a RowsScope lives. A decoder that tells of rows calls RowsDone for bands
// in order from the top, and SettleRows before its bitmap leaves its hands or is freed.
#pragma once

#include <cstdint>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/colour_description.h"

namespace lumo {

class RowWatcher {
  public:
    virtual ~RowWatcher() = default;
    // Rows [first, end) of a picture `width` pixels wide whose rows start at `pixels`, one stride
    // apart, in the colours `colour` describes. The memory stays the decoder's: it is read and
    // written only until Settle returns.
    virtual void Rows(uint8_t* pixels, int width, const ColourDescription& colour, int first, int end) = 0;
    // Returns once nothing works on the rows any more.
    virtual void Settle() = 0;
};

class RowsScope {
  public:
    explicit RowsScope(RowWatcher& watcher);
    ~RowsScope();
    RowsScope(const RowsScope&) = delete;
    RowsScope& operator=(const RowsScope&) = delete;

  private:
    RowWatcher* outer_;
};

// For the decoders: tells this thread's watcher, if any, of finished rows of `bitmap`.
void RowsDone(Bitmap& bitmap, const ColourDescription& colour, int first, int end);
void SettleRows();

} // namespace lumo
