// Bounds-checked reads over untrusted bytes, the one reader every parser uses. Every read names its
// byte order and can fail; a range is tested as `n > size - offset` so that no sum can wrap around.
// The two writers beside it build the big-endian records the font containers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumo {

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }

    // True when `n` bytes start at `offset` inside the data.
    bool Has(uint64_t offset, uint64_t n) const
    {
        return offset <= bytes_.size() && n <= bytes_.size() - offset;
    }

    std::optional<uint8_t> U8(uint64_t offset) const
    {
        if (!Has(offset, 1))
            return std::nullopt;
        return bytes_[static_cast<size_t>(offset)];
    }
    std::optional<uint16_t> U16BE(uint64_t offset) const
    {
        const uint8_t* p = At(offset, 2);
        if (p == nullptr)
            return std::nullopt;
        return static_cast<uint16_t>(p[0] << 8 | p[1]);
    }
    std::optional<uint16_t> U16LE(uint64_t offset) const
    {
        const uint8_t* p = At(offset, 2);
        if (p == nullptr)
            return std::nullopt;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    std::optional<uint32_t> U32BE(uint64_t offset) const
    {
        const uint8_t* p = At(offset, 4);
        if (p == nullptr)
            return std::nullopt;
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
    }
    std::optional<uint32_t> U32LE(uint64_t offset) const
    {
        const uint8_t* p = At(offset, 4);
        if (p == nullptr)
            return std::nullopt;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    // For formats that say their byte order in the file (TIFF, Exif).
    std::optional<uint16_t> U16(uint64_t offset, bool bigEndian) const
    {
        return bigEndian ? U16BE(offset) : U16LE(offset);
    }
    std::optional<uint32_t> U32(uint64_t offset, bool bigEndian) const
    {
        return bigEndian ? U32BE(offset) : U32LE(offset);
    }
    // The n bytes at offset, or nothing when they are not all inside.
    std::optional<std::span<const uint8_t>> Bytes(uint64_t offset, uint64_t n) const
    {
        if (!Has(offset, n))
            return std::nullopt;
        return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(n));
    }

    // True when the bytes at offset are those of the literal `text`, its terminating zero left out
    // (zeros inside it count: "II*\0" is four bytes).
    template <size_t N> bool Matches(uint64_t offset, const char (&text)[N]) const
    {
        const uint8_t* p = At(offset, N - 1);
        if (p == nullptr)
            return false;
        for (size_t i = 0; i + 1 < N; ++i)
            if (p[i] != static_cast<uint8_t>(text[i]))
                return false;
        return true;
    }

  private:
    const uint8_t* At(uint64_t offset, uint64_t n) const
    {
        return Has(offset, n) ? bytes_.data() + offset : nullptr;
    }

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

} // namespace lumo
