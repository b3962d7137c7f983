// The codec layer's half of the format table: for each format it decodes, how its bytes are told
// and which decoders read them. An entry names its policy row (format_table.h) by FormatId, so the
// policy rows link without a single decoder. The loader reaches the decoders only through these
// entries, so a test can hand it entries of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/decoder.h"
#include "viewer/imaging/format_table.h"

namespace lumo {

struct DecoderEntry {
    FormatId format;
    // Whether bytes are of the format: the whole file, or its first 12 bytes where the entry has
    // decodeShown and its first 4 where it has decodeFile.
    std::function<bool(Bytes bytes)> sniff = {};
    // Frame 0 as straight-alpha BGRA: from the whole file, reduced to a shown size, and from the
    // path (a format read piece by piece). Nothing where the codec layer has no such way.
    std::function<std::optional<Bitmap>(Bytes file, const DecodeOptions& options)> decode = {};
    std::function<std::optional<Bitmap>(Bytes file, const DecodeOptions& options)> decodeShown = {};
    std::function<std::optional<Bitmap>(const std::string& path, const DecodeOptions& options)> decodeFile =
        {};
    // A decoder object on the file's bytes, and from its path where the format is read piece by
    // piece (decoder.h): for the frames, pages and icon images, and the facts of each.
    std::function<std::unique_ptr<Decoder>(SharedBytes file)> create = {};
    std::function<std::unique_ptr<Decoder>(const std::string& path)> createFile = {};
};

// In the order the bytes are sniffed: the first entry that takes them and decodes decides.
std::span<const DecoderEntry> DecoderEntries();

// The first of `entries` for `format` that makes decoder objects; none when there is no such.
const DecoderEntry* EntryFor(std::span<const DecoderEntry> entries, FormatId format);

// DecodeFile and DecodeBytes (codecs.h) over the given entries.
std::optional<Bitmap> DecodeFile(std::span<const DecoderEntry> entries, const std::string& path,
                                 const DecodeOptions& options = {});
std::optional<Bitmap> DecodeBytes(std::span<const DecoderEntry> entries, Bytes bytes,
                                  const DecodeOptions& options = {});

} // namespace lumo
