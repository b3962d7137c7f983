// The two pieces of an sfnt that every container plug-in rebuilds: its table checksums and the
// offset table at the top of the font.
#include "plugins/archive_framework/archive_framework.h"

namespace lumo::archive {

uint32_t SfntChecksum(std::span<const uint8_t> bytes)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4)
        sum += static_cast<uint32_t>(bytes[i]) << 24 | static_cast<uint32_t>(bytes[i + 1]) << 16 |
               static_cast<uint32_t>(bytes[i + 2]) << 8 | bytes[i + 3];
    // A table's last word is counted as if its padding were there.
    uint32_t last = 0;
    for (size_t k = 0; i + k < bytes.size(); ++k)
        last |= static_cast<uint32_t>(bytes[i + k]) << (24 - 8 * k);
    return sum + last;
}

void PutSfntHeader(uint8_t* out, uint32_t version, uint16_t numTables)
{
    uint16_t power = 0; // exponent of the largest power of two not above numTables
    while (numTables >> (power + 1))
        ++power;
    const uint16_t searchRange = numTables ? static_cast<uint16_t>(16u << power) : 0;
    PutU32BE(out, version);
    PutU16BE(out + 4, numTables);
    PutU16BE(out + 6, searchRange);
    PutU16BE(out + 8, numTables ? power : 0);
    PutU16BE(out + 10, static_cast<uint16_t>(16u * numTables - searchRange));
}

} // namespace lumo::archive
