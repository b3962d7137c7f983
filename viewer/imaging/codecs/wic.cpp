// The stand-in for the platform imaging component: the format is told by the first bytes and the
// matching decoder gives frame 0 as straight-alpha BGRA.
#include "platform/file_read.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/format_table.h"

namespace lumo {

namespace {

// Picks a decoder by asking each entry of the format table whether it recognises the first bytes;
// the first match in table order wins, and its failure is final. The overloads taking bytes come
// straight here, while those taking a path first read a short head to look for a decoder that
// works from the file or towards a shown size, and otherwise load the whole file.
std::optional<Bitmap> Decode(Bytes bytes)
{
    for (const Format& format : Formats()) {
        if (format.decode && format.sniff(bytes))
            return format.decode(bytes);
    }
    return std::nullopt;
}

} // namespace

std::optional<Bitmap> DecodeWithWic(Bytes bytes)
{
    return Decode(bytes);
}

std::optional<Bitmap> DecodeWithWic(Bytes bytes, ColourDescription& colour)
{
    std::optional<Bitmap> bitmap = Decode(bytes);
    // `colour` is written only if the bitmap carries a description; otherwise the caller's value
    // stays.
    if (bitmap && bitmap->colour())
        colour = *bitmap->colour();
    return bitmap;
}

std::optional<Bitmap> DecodeWithWic(const std::string& path)
{
    if (const auto head = ReadFileHead(path, 4)) {
        for (const Format& format : Formats()) {
            if (format.decodeFile && format.sniff(Bytes(*head)))
                return format.decodeFile(path);
        }
    }
    const auto file = ReadWholeFile(path);
    if (!file)
        return std::nullopt;
    return DecodeWithWic(Bytes(*file));
}

std::optional<Bitmap> DecodeWithWic(const std::string& path, const ShownSize& shown)
{
    const auto head = ReadFileHead(path, 12);
    const Format* reduced = nullptr;
    for (const Format& format : Formats()) {
        // The loop runs on after a match, but `!reduced` keeps the first one.
        if (!reduced && head && format.decodeShown && format.sniff(Bytes(*head)))
            reduced = &format;
    }
    if (!reduced)
        return DecodeWithWic(path);
    const auto file = ReadWholeFile(path);
    if (!file)
        return std::nullopt;
    return reduced->decodeShown(Bytes(*file), &shown);
}

} // namespace lumo
