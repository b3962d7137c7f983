// A file's first picture by its content: the decoder entries are asked in order whether the
// bytes are theirs, and the first that says yes decodes them as straight-alpha BGRA.
#include "platform/file_read.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/decoder_table.h"

namespace lumo {

std::optional<Bitmap> DecodeBytes(std::span<const DecoderEntry> entries, Bytes bytes,
                                  const DecodeOptions& options)
{
    for (const DecoderEntry& format : entries) {
        if (format.decode && format.sniff(bytes))
            return format.decode(bytes, options);
    }
    return std::nullopt;
}

std::optional<Bitmap> DecodeFile(std::span<const DecoderEntry> entries, const std::string& path,
                                 const DecodeOptions& options)
{
    if (options.shown) {
        // Only a format that shrinks while it decodes needs the whole file first.
        const auto head = ReadFileHead(path, 12);
        for (const DecoderEntry& format : entries) {
            if (head && format.decodeShown && format.sniff(Bytes(*head))) {
                const auto file = ReadWholeFile(path);
                if (!file)
                    return std::nullopt;
                return format.decodeShown(Bytes(*file), options);
            }
        }
    }
    if (const auto head = ReadFileHead(path, 4)) {
        for (const DecoderEntry& format : entries) {
            if (format.decodeFile && format.sniff(Bytes(*head)))
                return format.decodeFile(path, options);
        }
    }
    const auto file = ReadWholeFile(path);
    if (!file)
        return std::nullopt;
    return DecodeBytes(entries, Bytes(*file), options);
}

std::optional<Bitmap> DecodeBytes(Bytes bytes, const DecodeOptions& options)
{
    return DecodeBytes(DecoderEntries(), bytes, options);
}

std::optional<Bitmap> DecodeFile(const std::string& path, const DecodeOptions& options)
{
    return DecodeFile(DecoderEntries(), path, options);
}

} // namespace lumo
