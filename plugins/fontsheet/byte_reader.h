// Bounds-checked big-endian access to font bytes: every read can fail and no read leaves the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fontsheet {

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    size_t size() const { return data_.size(); }
    // True when `count` bytes start at `offset` inside the data (written so it cannot overflow).
    bool Has(size_t offset, size_t count) const
    {
        return offset <= data_.size() && count <= data_.size() - offset;
    }
    std::optional<uint8_t> U8(size_t offset) const
    {
        if (!Has(offset, 1))
            return std::nullopt;
        return data_[offset];
    }
    std::optional<uint16_t> U16BE(size_t offset) const
    {
        if (!Has(offset, 2))
            return std::nullopt;
        return static_cast<uint16_t>(data_[offset] << 8 | data_[offset + 1]);
    }
    std::optional<uint32_t> U32BE(size_t offset) const
    {
        if (!Has(offset, 4))
            return std::nullopt;
        return static_cast<uint32_t>(data_[offset]) << 24 | static_cast<uint32_t>(data_[offset + 1]) << 16 |
               static_cast<uint32_t>(data_[offset + 2]) << 8 | data_[offset + 3];
    }
    std::optional<std::span<const uint8_t>> Bytes(size_t offset, size_t count) const
    {
        if (!Has(offset, count))
            return std::nullopt;
        return data_.subspan(offset, count);
    }

  private:
    std::span<const uint8_t> data_;
};

} // namespace fontsheet
