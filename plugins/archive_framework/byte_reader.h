// Bounds-checked big-endian reads over untrusted bytes. Every read can fail; ranges are tested as
// `n > size - offset` so that no sum can wrap around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumo::archive {

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }

    bool Has(uint64_t offset, uint64_t n) const
    {
        return offset <= bytes_.size() && n <= bytes_.size() - offset;
    }

    std::optional<uint16_t> U16BE(uint64_t offset) const
    {
        if (!Has(offset, 2))
            return std::nullopt;
        const uint8_t* p = bytes_.data() + offset;
        return static_cast<uint16_t>(p[0] << 8 | p[1]);
    }

    std::optional<uint32_t> U32BE(uint64_t offset) const
    {
        if (!Has(offset, 4))
            return std::nullopt;
        const uint8_t* p = bytes_.data() + offset;
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
    }

    // The n bytes at offset, or nothing when they are not all inside.
    std::optional<std::span<const uint8_t>> Bytes(uint64_t offset, uint64_t n) const
    {
        if (!Has(offset, n))
            return std::nullopt;
        return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(n));
    }

  private:
    std::span<const uint8_t> bytes_;
};

inline void PutU16BE(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void PutU32BE(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint64_t Pad4(uint64_t n)
{
    return (n + 3) & ~uint64_t{3};
}

} // namespace lumo::archive
