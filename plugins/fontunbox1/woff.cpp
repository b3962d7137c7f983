#include "plugins/fontunbox1/woff.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/archive_framework/archive_framework.h"

namespace lumo::fontunbox1 {
namespace {

using archive::Pad4;

constexpr uint64_t kHeaderBytes = 44;
constexpr uint64_t kEntryBytes = 20;
constexpr uint32_t kTrueTypeFlavor = 0x00010000;
constexpr uint32_t kCffFlavor = 0x4F54544F; // "OTTO"
// Deflate codes at most 258 bytes in 2 bits, so no stream expands more than 1032-fold; a table
// claiming more is lying, and its claim must not decide how much memory we take.
constexpr uint64_t kMaxDeflateExpansion = 1032;
// The same ceiling the framework puts on a container: sfnt offsets are 32-bit.
constexpr uint64_t kMaxFontBytes = 0x7FFFFFFF;

struct Entry {
    uint8_t tag[4];
    uint32_t offset, compLength, origLength, origChecksum;
};

// Ascending tag order of the sfnt directory, as zero-terminated texts of unsigned bytes, with
// tags starting below 'Z' or at 0x80 and above ahead of those starting 'Z' to 0x7F. For
// printable tags that is plain byte order.
bool TagBefore(const Entry& a, const Entry& b)
{
    const auto late = [](uint8_t first) { return first >= 0x5A && first < 0x80; };
    if (late(a.tag[0]) != late(b.tag[0]))
        return !late(a.tag[0]);
    for (size_t i = 0; i < 4; ++i) {
        if (a.tag[i] != b.tag[i])
            return a.tag[i] < b.tag[i];
        if (a.tag[i] == 0)
            return false;
    }
    return false;
}

} // namespace

bool IsWoffSignature(const uint8_t head[8])
{
    if (!archive::TagEqualsNoCase(head, "wOFF"))
        return false;
    const uint32_t flavor = *ByteReader({head, 8}).U32BE(4);
    return flavor == kTrueTypeFlavor || flavor == kCffFlavor;
}

bool HasCffFlavor(std::span<const uint8_t> woff)
{
    return woff.size() >= 8 && archive::TagEqualsNoCase(woff.data() + 4, "OTTO");
}

WoffResult ConvertWoff(std::span<const uint8_t> woff, uint8_t* out)
{
    constexpr WoffResult kDamaged{WoffResult::Damaged, 0};
    const ByteReader in(woff);
    if (!in.Has(0, kHeaderBytes) || !IsWoffSignature(woff.data()))
        return kDamaged;
    const uint16_t n = *in.U16BE(12);
    const uint32_t totalSfntSize = *in.U32BE(16);
    if (!in.Has(kHeaderBytes, kEntryBytes * n))
        return kDamaged;

    std::vector<Entry> entries(n);
    uint64_t layout = 12 + 16 * uint64_t{n};
    for (uint16_t i = 0; i < n; ++i) {
        const uint64_t at = kHeaderBytes + kEntryBytes * i;
        Entry& e = entries[i];
        std::memcpy(e.tag, woff.data() + at, 4);
        e.offset = *in.U32BE(at + 4);
        e.compLength = *in.U32BE(at + 8);
        e.origLength = *in.U32BE(at + 12);
        e.origChecksum = *in.U32BE(at + 16);
        if (!in.Has(e.offset, e.compLength) || e.compLength > e.origLength ||
            e.origLength > kMaxDeflateExpansion * e.compLength)
            return kDamaged;
        layout += Pad4(e.origLength);
        if (layout > kMaxFontBytes)
            return kDamaged;
    }
    // Every encoder writes the rebuilt size here; any other value means the directory and the
    // header disagree, and the member's size could not be trusted.
    if (layout != totalSfntSize)
        return kDamaged;
    if (!out)
        return {WoffResult::Ok, totalSfntSize};

    std::stable_sort(entries.begin(), entries.end(), TagBefore);
    archive::PutSfntHeader(out, *in.U32BE(4), n);
    uint64_t p = 12 + 16 * uint64_t{n};
    for (uint16_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        uint8_t* record = out + 12 + 16 * uint64_t{i};
        std::memcpy(record, e.tag, 4);
        PutU32BE(record + 4, e.origChecksum);
        PutU32BE(record + 8, static_cast<uint32_t>(p));
        PutU32BE(record + 12, e.origLength);
        if (e.compLength == e.origLength) {
            std::memcpy(out + p, woff.data() + e.offset, e.origLength);
        } else {
            uLongf produced = e.origLength;
            if (uncompress(out + p, &produced, woff.data() + e.offset, e.compLength) != Z_OK ||
                produced != e.origLength)
                return {WoffResult::InflateFailed, 0};
        }
        const uint64_t padded = Pad4(e.origLength);
        std::memset(out + p + e.origLength, 0, padded - e.origLength);
        p += padded;
    }
    return {WoffResult::Ok, totalSfntSize};
}

} // namespace lumo::fontunbox1
