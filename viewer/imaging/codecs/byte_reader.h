// The codecs' reads over untrusted bytes, as free functions on a span: each is the platform's one
// bounds-checked reader, so every read names its byte order and can fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/byte_reader.h"

namespace lumo::codec {

using Bytes = std::span<const uint8_t>;

inline bool InRange(Bytes data, size_t offset, size_t n)
{
    return ByteReader(data).Has(offset, n);
}

inline std::optional<uint8_t> U8(Bytes data, size_t offset)
{
    return ByteReader(data).U8(offset);
}

inline std::optional<uint16_t> U16LE(Bytes data, size_t offset)
{
    return ByteReader(data).U16LE(offset);
}

inline std::optional<uint16_t> U16BE(Bytes data, size_t offset)
{
    return ByteReader(data).U16BE(offset);
}

inline std::optional<uint32_t> U32LE(Bytes data, size_t offset)
{
    return ByteReader(data).U32LE(offset);
}

inline std::optional<uint32_t> U32BE(Bytes data, size_t offset)
{
    return ByteReader(data).U32BE(offset);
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
    return ByteReader(data).Bytes(offset, n);
}

inline bool StartsWith(Bytes data, size_t offset, const char* text, size_t n)
{
    const std::optional<Bytes> part = Sub(data, offset, n);
    if (!part)
        return false;
    for (size_t i = 0; i < n; ++i)
        if ((*part)[i] != static_cast<uint8_t>(text[i]))
            return false;
    return true;
}

} // namespace lumo::codec
