// The Orientation tag of a JPEG's Exif block and what it means for the view. Formats that turn
// their pictures by fields of their own hand them out upright; an Exif block they carry counts
// for nothing.
#include "platform/byte_reader.h"
#include "viewer/imaging/codecs/codecs.h"

namespace lumo {

uint32_t ReadExifOrientation(Bytes bytes)
{
    if (!ByteReader(bytes).Matches(0, "\xFF\xD8"))
        return 0;
    size_t m = 2;
    if (ByteReader(bytes).Matches(2, "\xFF\xE0")) {
        const auto app0 = ByteReader(bytes).U16BE(4);
        if (!app0)
            return 0;
        m = 4 + size_t{*app0};
    }
    if (!ByteReader(bytes).Matches(m, "\xFF\xE1") || !ByteReader(bytes).Matches(m + 4, "Exif\0\0"))
        return 0;
    const size_t tiff = m + 10;
    // Only "MM" is big-endian; anything else is read as Intel order.
    const bool big = ByteReader(bytes).Matches(tiff, "MM");
    const auto ifd = ByteReader(bytes).U32(tiff + 4, big);
    if (!ifd)
        return 0;
    const size_t at = tiff + *ifd;
    const auto count = ByteReader(bytes).U16(at, big);
    if (!count)
        return 0;
    for (size_t i = 0; i < *count; ++i) {
        const size_t entry = at + 2 + 12 * i;
        const auto tag = ByteReader(bytes).U16(entry, big);
        if (!tag)
            return 0;
        if (*tag == 0x0112) {
            // The whole value field in the file's order: a big-endian SHORT ends up in the upper half.
            const auto value = ByteReader(bytes).U32(entry + 8, big);
            return value ? *value : 0;
        }
    }
    return 0;
}

bool OrientationToView(uint32_t orientation, int& rotation, bool& mirror)
{
    // A SHORT read as a 32-bit big-endian field keeps its value in the upper half.
    const uint32_t v =
        orientation >= 0x10000 && (orientation & 0xFFFF) == 0 ? orientation >> 16 : orientation;
    switch (v) {
    case 0:
    case 1:
        rotation = 0, mirror = false;
        return true;
    case 2:
        rotation = 0, mirror = true;
        return true;
    case 3:
        rotation = 180, mirror = false;
        return true;
    case 4:
        rotation = 180, mirror = true;
        return true;
    case 5:
        rotation = 90, mirror = true;
        return true;
    case 6:
        rotation = 90, mirror = false;
        return true;
    case 7:
        rotation = 270, mirror = true;
        return true;
    case 8:
        rotation = 270, mirror = false;
        return true;
    default:
        return false;
    }
}

} // namespace lumo
