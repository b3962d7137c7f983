// Colour management: a freshly decoded picture's pixels are converted once, from the colours its
// file describes to the display's profile (or to sRGB when the display publishes none), before
// anything else sees them. A picture without a description counts as sRGB, so with no display
// profile it is left untouched. An unreadable or hostile profile counts as sRGB too.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "viewer/imaging/bitmap.h"

namespace lumo {

namespace colour {
class Transform;
}

class ColourManagement {
  public:
    ColourManagement();
    ~ColourManagement();
    ColourManagement(const ColourManagement&) = delete;
    ColourManagement& operator=(const ColourManagement&) = delete;

    // Switched off, pictures keep the numbers of their files. `display` is the display's ICC
    // profile, empty for sRGB. Safe while other threads convert: they finish with what they began.
    void Configure(bool enabled, std::span<const uint8_t> display);
    bool enabled() const;

    // Converts the pixels of `bitmap` as its colour description says (Bitmap::colour) and drops
    // the description; off, it only drops it. Large pictures are converted on several threads.
    void ToDisplay(Bitmap& bitmap) const;

    // ToDisplay a band of rows at a time, for RGB pixels a decoder is still making: the
    // conversion is chosen once, as ToDisplay would choose it now, and runs on any thread.
    class RowsConversion {
      public:
        bool empty() const { return !transform_; }
        // In place, `pixels` BGRA pixels from `at`; alpha is not written.
        void Run(uint8_t* at, size_t pixels) const;

      private:
        friend class ColourManagement;
        std::shared_ptr<const colour::Transform> transform_;
    };
    // Empty when pixels in these colours are shown as they are (or colour management is off).
    RowsConversion ForRows(const ColourDescription* colour) const;

  private:
    struct Target;
    std::shared_ptr<const Target> Current() const;

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lumo
