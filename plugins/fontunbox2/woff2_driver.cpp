/*
 * Recognises a WOFF2 font by its first eight bytes and turns the whole file into the block that
 * becomes the archive member. The listing questions read the raw header alone, while ConvertWoff2
 * runs the decoder and copies its font into a new block. `member` is replaced only after decoding
 * and allocation have both succeeded, so a failure leaves it as it was.
 */
#include "plugins/fontunbox2/woff2_driver.h"

#include <algorithm>
#include <cstring>

#include "plugins/fontunbox2/woff2_decoder.h"

namespace lumo::fontunbox2 {
namespace {

constexpr uint32_t kTrueTypeFlavor = 0x00010000;
constexpr uint32_t kCffFlavor = 0x4F54544F; // "OTTO"

} // namespace

bool IsWoff2Signature(const uint8_t head[8])
{
    if (!archive::TagEqualsNoCase(head, "wOF2"))
        return false;
    // The reader holds exactly eight bytes, so the four at offset 4 are there and the result can
    // be dereferenced unchecked.
    const uint32_t flavor = *ByteReader({head, 8}).U32BE(4);
    return flavor == kTrueTypeFlavor || flavor == kCffFlavor;
}

uint32_t ReadWoff2DeclaredSize(std::span<const uint8_t> woff2)
{
    return ByteReader(woff2).U32BE(16).value_or(0);
}

bool HasCffFlavor(std::span<const uint8_t> woff2)
{
    return woff2.size() >= 8 && archive::TagEqualsNoCase(woff2.data() + 4, "OTTO");
}

int ConvertWoff2(std::span<const uint8_t> woff2, LocalBlock& member)
{
    const auto font = DecodeWoff2(woff2);
    if (!font)
        return ResultUnsupported;
    // The declared size only sizes the block; the whole font is always in it.
    const size_t declared = std::min<size_t>(ReadWoff2DeclaredSize(woff2), kMaxFontBytes);
    LocalBlock block = LocalBlock::Allocate(std::max(declared, font->size()), true);
    if (!block)
        return ResultNoMemory;
    std::memcpy(block.data(), font->data(), font->size());
    member = std::move(block);
    return ResultOk;
}

} // namespace lumo::fontunbox2
