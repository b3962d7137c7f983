// One colour channel of a bit-field pixel, as BMP files and the DIBs plug-ins hand over describe
// it with a mask: both read their channels here, so a file and a plug-in's bitmap of the same
// pixels show the same colours.
#pragma once

#include <bit>
#include <cstdint>

namespace lumo::codec {

class DibChannel {
  public:
    explicit DibChannel(uint32_t mask = 0) : mask_(mask)
    {
        if (mask != 0) {
            shift_ = std::countr_zero(mask);
            // A mask with holes in it is read as if the holes were set.
            max_ = (uint64_t{1} << std::bit_width(mask >> shift_)) - 1;
        }
    }

    // The channel of `pixel` scaled to 8 bits with rounding, so that 5 bits 11111 give 255 and
    // 10 bits lose their low bits to the nearest level; `absent` when the mask is empty.
    uint8_t Get(uint32_t pixel, uint8_t absent = 0) const
    {
        if (mask_ == 0)
            return absent;
        const uint64_t c = (pixel & mask_) >> shift_;
        return static_cast<uint8_t>((c * 255 + max_ / 2) / max_);
    }

  private:
    uint32_t mask_ = 0;
    int shift_ = 0;
    uint64_t max_ = 0;
};

} // namespace lumo::codec
