// Bounds-checked access to untrusted bytes. Every read names its byte order and can fail; a check
// is always written as `n > size - offset` so that it cannot overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumo::codec {

using Bytes = std::span<const uint8_t>;

inline bool InRange(Bytes data, size_t offset, size_t n)
{
    return offset <= data.size() && n <= data.size() - offset;
}

inline std::optional<uint8_t> U8(Bytes data, size_t offset)
{
    if (!InRange(data, offset, 1))
        return std::nullopt;
    return data[offset];
}

inline std::optional<uint16_t> U16LE(Bytes data, size_t offset)
{
    if (!InRange(data, offset, 2))
        return std::nullopt;
    return static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
}

inline std::optional<uint16_t> U16BE(Bytes data, size_t offset)
{
    if (!InRange(data, offset, 2))
        return std::nullopt;
    return static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]);
}

inline std::optional<uint32_t> U32LE(Bytes data, size_t offset)
{
    if (!InRange(data, offset, 4))
        return std::nullopt;
    return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
           static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

inline std::optional<uint32_t> U32BE(Bytes data, size_t offset)
{
    if (!InRange(data, offset, 4))
        return std::nullopt;
    return static_cast<uint32_t>(data[offset]) << 24 | static_cast<uint32_t>(data[offset + 1]) << 16 |
           static_cast<uint32_t>(data[offset + 2]) << 8 | static_cast<uint32_t>(data[offset + 3]);
}

inline std::optional<uint16_t> U16(Bytes data, size_t offset, bool bigEndian)
{
    return bigEndian ? U16BE(data, offset) : U16LE(data, offset);
}

inline std::optional<uint32_t> U32(Bytes data, size_t offset, bool bigEndian)
{
    return bigEndian ? U32BE(data, offset) : U32LE(data, offset);
}

// `n` bytes at `offset`, or nothing when they are not all there.
inline std::optional<Bytes> Sub(Bytes data, size_t offset, size_t n)
{
    if (!InRange(data, offset, n))
        return std::nullopt;
    return data.subspan(offset, n);
}

inline bool StartsWith(Bytes data, size_t offset, const char* text, size_t n)
{
    if (!InRange(data, offset, n))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (data[offset + i] != static_cast<uint8_t>(text[i]))
            return false;
    return true;
}

} // namespace lumo::codec
