// A read position over untrusted WOFF2 bytes: the fixed-size big-endian reads and the two
// variable-length number forms of the format, each of which fails rather than read past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/byte_reader.h"

namespace lumo::fontunbox2 {

class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> bytes, uint64_t at = 0) : in_(bytes), at_(at) {}

    uint64_t position() const { return at_; }

    std::optional<uint8_t> U8() { return Advance(in_.U8(at_), 1); }
    std::optional<uint16_t> U16() { return Advance(in_.U16BE(at_), 2); }
    std::optional<int16_t> I16()
    {
        const auto v = U16();
        return v ? std::optional<int16_t>(static_cast<int16_t>(*v)) : std::nullopt;
    }
    std::optional<uint32_t> U32() { return Advance(in_.U32BE(at_), 4); }
    std::optional<std::span<const uint8_t>> Bytes(uint64_t n) { return Advance(in_.Bytes(at_, n), n); }

    // 255UInt16: one to three bytes; every encoding of a value is accepted.
    std::optional<uint16_t> Read255UInt16()
    {
        const auto code = U8();
        if (!code)
            return std::nullopt;
        if (*code == 253)
            return U16();
        if (*code == 254 || *code == 255) {
            const auto next = U8();
            if (!next)
                return std::nullopt;
            return static_cast<uint16_t>(*next + (*code == 255 ? 253 : 506));
        }
        return *code;
    }

    // UIntBase128: at most five bytes, no leading zero byte, no value above 2^32 - 1.
    std::optional<uint32_t> ReadBase128()
    {
        uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            const auto byte = U8();
            if (!byte || (i == 0 && *byte == 0x80) || (value & 0xFE000000u))
                return std::nullopt;
            value = value << 7 | (*byte & 0x7Fu);
            if (!(*byte & 0x80))
                return value;
        }
        return std::nullopt;
    }

  private:
    template <typename T> std::optional<T> Advance(std::optional<T> value, uint64_t n)
    {
        if (value)
            at_ += n;
        return value;
    }

    ByteReader in_;
    uint64_t at_;
};

} // namespace lumo::fontunbox2
