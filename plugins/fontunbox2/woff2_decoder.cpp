// WOFF2 container decoding. The rules a decoder must enforce shape this file: the file is
// exactly header, table directory, compressed table data, then the optional metadata and
// private blocks, each on the next 4-byte boundary with nothing but zero padding between and
// nothing after; the table data decompresses to exactly the lengths the directory gives; a
// transform version the format does not define rejects the font. The header's reserved field
// and totalSfntSize are not reasons to refuse a font that decodes.
#include "plugins/fontunbox2/woff2_decoder.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "plugins/archive_framework/archive_framework.h"
#include "plugins/fontunbox2/woff2_cursor.h"
#include "plugins/fontunbox2/woff2_transforms.h"

namespace lumo::fontunbox2 {
namespace {

constexpr uint32_t kSignature = 0x774F4632;        // "wOF2"
constexpr uint32_t kCollectionFlavor = 0x74746366; // "ttcf"
constexpr uint64_t kHeaderBytes = 48;

constexpr uint32_t Tag(const char (&s)[5])
{
    return static_cast<uint32_t>(s[0]) << 24 | static_cast<uint32_t>(s[1]) << 16 |
           static_cast<uint32_t>(s[2]) << 8 | static_cast<uint32_t>(s[3]);
}

constexpr uint32_t kGlyf = Tag("glyf");
constexpr uint32_t kLoca = Tag("loca");
constexpr uint32_t kHmtx = Tag("hmtx");
constexpr uint32_t kHead = Tag("head");
constexpr uint32_t kHhea = Tag("hhea");
constexpr uint32_t kMaxp = Tag("maxp");

// Index 63 means the tag follows the flags byte.
constexpr uint32_t kKnownTags[63] = {
    Tag("cmap"), Tag("head"), Tag("hhea"), Tag("hmtx"), Tag("maxp"), Tag("name"), Tag("OS/2"), Tag("post"),
    Tag("cvt "), Tag("fpgm"), Tag("glyf"), Tag("loca"), Tag("prep"), Tag("CFF "), Tag("VORG"), Tag("EBDT"),
    Tag("EBLC"), Tag("gasp"), Tag("hdmx"), Tag("kern"), Tag("LTSH"), Tag("PCLT"), Tag("VDMX"), Tag("vhea"),
    Tag("vmtx"), Tag("BASE"), Tag("GDEF"), Tag("GPOS"), Tag("GSUB"), Tag("EBSC"), Tag("JSTF"), Tag("MATH"),
    Tag("CBDT"), Tag("CBLC"), Tag("COLR"), Tag("CPAL"), Tag("SVG "), Tag("sbix"), Tag("acnt"), Tag("avar"),
    Tag("bdat"), Tag("bloc"), Tag("bsln"), Tag("cvar"), Tag("fdsc"), Tag("feat"), Tag("fmtx"), Tag("fvar"),
    Tag("gvar"), Tag("hsty"), Tag("just"), Tag("lcar"), Tag("mort"), Tag("morx"), Tag("opbd"), Tag("prop"),
    Tag("trak"), Tag("Zapf"), Tag("Silf"), Tag("Glat"), Tag("Gloc"), Tag("Feat"), Tag("Sill")};

// Offsets into the tables the rebuild reads or patches.
constexpr size_t kHeadCheckSumAdjustment = 8;
constexpr size_t kHeadIndexToLocFormat = 50;
constexpr size_t kHheaNumberOfHMetrics = 34;
constexpr size_t kMaxpNumGlyphs = 4;

struct Table {
    uint32_t tag = 0;
    bool transformed = false;
    uint32_t origLength = 0;
    uint64_t streamOffset = 0; // in the decompressed table data
    uint32_t streamLength = 0;
    std::vector<uint8_t> data; // the rebuilt table
};

// Version 0 is the null transform for every table but glyf and loca, where it is 3.
bool IsTransformed(uint32_t tag, unsigned version)
{
    return (tag == kGlyf || tag == kLoca) ? version != 3 : version != 0;
}

bool IsDefinedTransform(uint32_t tag, unsigned version)
{
    if (tag == kGlyf || tag == kLoca)
        return version == 0 || version == 3;
    if (tag == kHmtx)
        return version <= 1;
    return version == 0;
}

bool AllZero(std::span<const uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::optional<std::vector<Table>> ReadDirectory(Cursor& in, uint16_t numTables)
{
    std::vector<Table> tables(numTables);
    uint64_t streamOffset = 0;
    for (Table& t : tables) {
        const auto flags = in.U8();
        if (!flags)
            return std::nullopt;
        if ((*flags & 0x3F) == 0x3F) {
            const auto tag = in.U32();
            if (!tag)
                return std::nullopt;
            t.tag = *tag;
        } else {
            t.tag = kKnownTags[*flags & 0x3F];
        }
        const unsigned version = *flags >> 6;
        const auto origLength = in.ReadBase128();
        if (!origLength || !IsDefinedTransform(t.tag, version))
            return std::nullopt;
        t.origLength = *origLength;
        t.transformed = IsTransformed(t.tag, version);
        t.streamLength = t.origLength;
        if (t.transformed) {
            const auto length = in.ReadBase128();
            // A transformed loca is rebuilt from glyf and takes no bytes of the stream.
            if (!length || (t.tag == kLoca && *length != 0))
                return std::nullopt;
            t.streamLength = *length;
        }
        t.streamOffset = streamOffset;
        streamOffset += t.streamLength;
        if (streamOffset > kMaxFontBytes)
            return std::nullopt;
    }
    std::vector<uint32_t> tags;
    for (const Table& t : tables)
        tags.push_back(t.tag);
    std::sort(tags.begin(), tags.end());
    if (std::adjacent_find(tags.begin(), tags.end()) != tags.end())
        return std::nullopt;
    return tables;
}

// The table data: the stream must end exactly where the directory's lengths do, using every
// compressed byte.
std::optional<std::vector<uint8_t>> Decompress(std::span<const uint8_t> compressed, uint64_t expected)
{
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state)
        return std::nullopt;
    std::vector<uint8_t> out(static_cast<size_t>(expected));
    size_t availableIn = compressed.size();
    const uint8_t* nextIn = compressed.data();
    size_t availableOut = out.size();
    uint8_t* nextOut = out.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || availableIn != 0 || availableOut != 0)
        return std::nullopt;
    return out;
}

// Metadata and private blocks, when present, follow the compressed data in that order, each on
// the next 4-byte boundary; only zero padding lies between blocks and after the last one.
bool BlocksTileTheFile(std::span<const uint8_t> file, uint64_t compressedEnd, uint32_t metaOffset,
                       uint32_t metaLength, uint32_t privOffset, uint32_t privLength)
{
    uint64_t end = compressedEnd;
    auto place = [&](uint64_t offset, uint64_t length) {
        if (offset != archive::Pad4(end) || offset > file.size() || length > file.size() - offset ||
            !AllZero(file.subspan(end, offset - end)))
            return false;
        end = offset + length;
        return true;
    };
    if (metaLength && !place(metaOffset, metaLength))
        return false;
    if (privLength && !place(privOffset, privLength))
        return false;
    return end <= file.size() && file.size() <= archive::Pad4(end) && AllZero(file.subspan(end));
}

Table* Find(std::vector<Table>& tables, uint32_t tag)
{
    for (Table& t : tables)
        if (t.tag == tag)
            return &t;
    return nullptr;
}

std::optional<uint16_t> FieldU16(const Table* table, size_t offset)
{
    if (!table)
        return std::nullopt;
    return ByteReader(table->data).U16BE(offset);
}

// glyf and loca are transformed together or not at all; the rebuilt loca must have the size the
// directory gave it. head learns the offset format the rebuilt loca uses.
bool RebuildGlyfAndLoca(std::vector<Table>& tables, std::span<const uint8_t> stream)
{
    Table* glyf = Find(tables, kGlyf);
    Table* loca = Find(tables, kLoca);
    const bool glyfTransformed = glyf && glyf->transformed;
    const bool locaTransformed = loca && loca->transformed;
    if (!glyfTransformed && !locaTransformed)
        return true;
    Table* head = Find(tables, kHead);
    if (!glyfTransformed || !locaTransformed || !head || head->data.size() < kHeadIndexToLocFormat + 2)
        return false;
    auto rebuilt = ReconstructGlyf(stream.subspan(glyf->streamOffset, glyf->streamLength), kMaxFontBytes);
    if (!rebuilt || rebuilt->loca.size() != loca->origLength)
        return false;
    // loca must have an offset for every glyph maxp counts and one more.
    const uint64_t offsetBytes = rebuilt->indexFormat ? 4 : 2;
    const auto numGlyphs = FieldU16(Find(tables, kMaxp), kMaxpNumGlyphs);
    if (numGlyphs && rebuilt->loca.size() != (uint64_t{*numGlyphs} + 1) * offsetBytes)
        return false;
    glyf->data = std::move(rebuilt->glyf);
    loca->data = std::move(rebuilt->loca);
    PutU16BE(head->data.data() + kHeadIndexToLocFormat, rebuilt->indexFormat);
    return true;
}

bool RebuildHmtx(std::vector<Table>& tables, std::span<const uint8_t> stream)
{
    Table* hmtx = Find(tables, kHmtx);
    if (!hmtx || !hmtx->transformed)
        return true;
    const Table* glyf = Find(tables, kGlyf);
    const Table* loca = Find(tables, kLoca);
    const auto numGlyphs = FieldU16(Find(tables, kMaxp), kMaxpNumGlyphs);
    const auto numberOfHMetrics = FieldU16(Find(tables, kHhea), kHheaNumberOfHMetrics);
    const auto indexToLocFormat = FieldU16(Find(tables, kHead), kHeadIndexToLocFormat);
    if (!glyf || !loca || !numGlyphs || !numberOfHMetrics || !indexToLocFormat)
        return false;
    const auto xMins =
        GlyphXMins(glyf->data, loca->data, static_cast<int16_t>(*indexToLocFormat), *numGlyphs);
    if (!xMins)
        return false;
    auto rebuilt = ReconstructHmtx(stream.subspan(hmtx->streamOffset, hmtx->streamLength), *numGlyphs,
                                   *numberOfHMetrics, *xMins);
    if (!rebuilt)
        return false;
    hmtx->data = std::move(*rebuilt);
    return true;
}

std::optional<std::vector<uint8_t>> WriteSfnt(uint32_t flavor, std::vector<Table>& tables)
{
    const uint16_t n = static_cast<uint16_t>(tables.size());
    uint64_t size = 12 + 16 * uint64_t{n};
    for (const Table& t : tables)
        size += archive::Pad4(t.data.size());
    if (size > kMaxFontBytes)
        return std::nullopt;
    std::vector<uint8_t> out(static_cast<size_t>(size), 0);
    archive::PutSfntHeader(out.data(), flavor, n);

    Table* head = Find(tables, kHead);
    if (head && head->data.size() >= kHeadCheckSumAdjustment + 4)
        PutU32BE(head->data.data() + kHeadCheckSumAdjustment, 0);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tables[a].tag < tables[b].tag; });
    std::vector<uint64_t> offsets(n);
    uint64_t p = 12 + 16 * uint64_t{n};
    for (size_t i = 0; i < n; ++i) {
        offsets[i] = p;
        std::copy(tables[i].data.begin(), tables[i].data.end(), out.begin() + static_cast<ptrdiff_t>(p));
        p += archive::Pad4(tables[i].data.size());
    }
    for (size_t r = 0; r < n; ++r) {
        const Table& t = tables[order[r]];
        uint8_t* record = out.data() + 12 + 16 * r;
        PutU32BE(record, t.tag);
        PutU32BE(record + 4, archive::SfntChecksum(t.data));
        PutU32BE(record + 8, static_cast<uint32_t>(offsets[order[r]]));
        PutU32BE(record + 12, static_cast<uint32_t>(t.data.size()));
    }
    if (head && head->data.size() >= kHeadCheckSumAdjustment + 4) {
        const size_t at = static_cast<size_t>(offsets[static_cast<size_t>(head - tables.data())]);
        PutU32BE(out.data() + at + kHeadCheckSumAdjustment, 0xB1B0AFBAu - archive::SfntChecksum(out));
    }
    return out;
}

} // namespace

std::optional<std::vector<uint8_t>> DecodeWoff2(std::span<const uint8_t> woff2)
{
    if (woff2.size() < kHeaderBytes)
        return std::nullopt;
    Cursor header(woff2);
    const auto signature = header.U32();
    const auto flavor = header.U32();
    const auto length = header.U32();
    const auto numTables = header.U16();
    header.U16(); // reserved: not a reason to refuse
    header.U32(); // totalSfntSize: only a hint for the buffer
    const auto compressedLength = header.U32();
    header.U32(); // majorVersion, minorVersion
    const auto metaOffset = header.U32();
    const auto metaLength = header.U32();
    header.U32(); // metaOrigLength
    const auto privOffset = header.U32();
    const auto privLength = header.U32();
    if (*signature != kSignature || *flavor == kCollectionFlavor || *length != woff2.size() ||
        *numTables == 0)
        return std::nullopt;

    Cursor in(woff2, kHeaderBytes);
    auto tables = ReadDirectory(in, *numTables);
    if (!tables)
        return std::nullopt;
    const auto compressed = in.Bytes(*compressedLength);
    if (!compressed ||
        !BlocksTileTheFile(woff2, in.position(), *metaOffset, *metaLength, *privOffset, *privLength))
        return std::nullopt;
    const uint64_t streamBytes = tables->back().streamOffset + tables->back().streamLength;
    const auto stream = Decompress(*compressed, streamBytes);
    if (!stream)
        return std::nullopt;

    for (Table& t : *tables)
        if (!t.transformed)
            t.data.assign(stream->begin() + static_cast<ptrdiff_t>(t.streamOffset),
                          stream->begin() + static_cast<ptrdiff_t>(t.streamOffset + t.streamLength));
    if (!RebuildGlyfAndLoca(*tables, *stream) || !RebuildHmtx(*tables, *stream))
        return std::nullopt;
    return WriteSfnt(*flavor, *tables);
}

} // namespace lumo::fontunbox2
