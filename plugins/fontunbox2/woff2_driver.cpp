#include "plugins/fontunbox2/woff2_driver.h"

#include <woff2/decode.h>
#include <woff2/output.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace lumo::fontunbox2 {
namespace {

constexpr uint32_t kTrueTypeFlavor = 0x00010000;
constexpr uint32_t kCffFlavor = 0x4F54544F; // "OTTO"

} // namespace

bool IsWoff2Signature(const uint8_t head[8])
{
    if (!archive::TagEqualsNoCase(head, "wOF2"))
        return false;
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

size_t MaxFontBytes()
{
    return woff2::kDefaultMaxSize;
}

int ConvertWoff2(std::span<const uint8_t> woff2, LocalBlock& member)
{
    const size_t declared = woff2::ComputeWOFF2FinalSize(woff2.data(), woff2.size());
    std::string buffer(std::min(declared, woff2::kDefaultMaxSize), '\0');
    woff2::WOFF2StringOut out(&buffer);
    if (!woff2::ConvertWOFF2ToTTF(woff2.data(), woff2.size(), &out))
        return ResultUnsupported;
    LocalBlock block = LocalBlock::Allocate(buffer.size(), false);
    if (!block)
        return ResultNoMemory;
    std::memcpy(block.data(), buffer.data(), buffer.size());
    member = std::move(block);
    return ResultOk;
}

} // namespace lumo::fontunbox2
