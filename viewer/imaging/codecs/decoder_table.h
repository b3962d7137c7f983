// The codec layer's half of the format table: for each format it decodes, how its bytes are told
// and which decoders read them. An entry names its policy row (format_table.h) by FormatId, so the
// policy rows link without a single decoder.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/format_table.h"

namespace lumo {

struct DecoderEntry {
    FormatId format;
    // Whether bytes are of the format: the whole file, or its first 12 bytes where the entry has
    // decodeShown and its first 4 where it has decodeFile.
    bool (*sniff)(Bytes bytes) = nullptr;
    // Frame 0 as straight-alpha BGRA: from the whole file, reduced to a shown size, and from the
    // path (a format read piece by piece). Nothing where the codec layer has no such way.
    std::optional<Bitmap> (*decode)(Bytes file, const DecodeOptions& options) = nullptr;
    std::optional<Bitmap> (*decodeShown)(Bytes file, const DecodeOptions& options) = nullptr;
    std::optional<Bitmap> (*decodeFile)(const std::string& path, const DecodeOptions& options) = nullptr;
};

// In the order the bytes are sniffed: the first entry that takes them and decodes decides.
std::span<const DecoderEntry> DecoderEntries();

} // namespace lumo
