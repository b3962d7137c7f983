#include "plugins/fontsplit/collection.h"

#include <cstring>

#include "plugins/archive_framework/archive_framework.h"

namespace lumo::fontsplit {
namespace {

using archive::Pad4;

// A member's table offsets are 32-bit and the framework reads containers of up to 2 GiB - 1;
// a face larger than that only arises from tables referenced over and over.
constexpr uint64_t kMaxMemberBytes = 0x7FFFFFFF;

constexpr uint32_t kVersion1 = 0x00010000;
constexpr uint32_t kVersion2 = 0x00020000;

} // namespace

bool IsCollectionSignature(const uint8_t head[8])
{
    if (!archive::TagEqualsNoCase(head, "ttcf"))
        return false;
    const uint32_t version = *ByteReader({head, 8}).U32BE(4);
    return version == kVersion1 || version == kVersion2;
}

FaceResult ExtractFace(std::span<const uint8_t> collection, uint32_t index, uint8_t* out)
{
    const ByteReader in(collection);
    constexpr FaceResult kDamaged{FaceResult::Damaged, 0};
    if (!in.Has(0, 8) || !IsCollectionSignature(collection.data()))
        return kDamaged;
    const auto numFonts = in.U32BE(8);
    if (!numFonts)
        return kDamaged;
    if (index >= *numFonts)
        return {FaceResult::NoSuchFace, 0};
    const auto position = in.U32BE(12 + 4 * uint64_t{index});
    if (!position)
        return kDamaged;
    const auto numTables = in.U16BE(uint64_t{*position} + 4);
    if (!numTables)
        return kDamaged;
    const uint64_t headerBytes = 12 + 16 * uint64_t{*numTables};
    const auto directory = in.Bytes(*position, headerBytes);
    if (!directory)
        return kDamaged;

    // Measure first, checking every table lies inside the collection, so that a write never
    // starts on a face that cannot be completed.
    uint64_t size = headerBytes;
    for (uint32_t j = 0; j < *numTables; ++j) {
        const uint64_t record = *position + 12 + 16 * uint64_t{j};
        const uint32_t offset = *in.U32BE(record + 8);
        const uint32_t length = *in.U32BE(record + 12);
        if (!in.Has(offset, length))
            return kDamaged;
        size += Pad4(length);
        if (size > kMaxMemberBytes)
            return kDamaged;
    }
    if (!out)
        return {FaceResult::Ok, size};

    std::memcpy(out, directory->data(), headerBytes);
    uint64_t p = headerBytes;
    for (uint32_t j = 0; j < *numTables; ++j) {
        uint8_t* record = out + 12 + 16 * uint64_t{j};
        const uint64_t source = *position + 12 + 16 * uint64_t{j};
        const uint32_t offset = *in.U32BE(source + 8);
        const uint32_t length = *in.U32BE(source + 12);
        const uint64_t padded = Pad4(length);
        std::memcpy(out + p, collection.data() + offset, length);
        std::memset(out + p + length, 0, padded - length);
        PutU32BE(record + 4, archive::SfntChecksum({out + p, static_cast<size_t>(padded)}));
        PutU32BE(record + 8, static_cast<uint32_t>(p));
        PutU32BE(record + 12, length);
        p += padded;
    }
    return {FaceResult::Ok, size};
}

} // namespace lumo::fontsplit
