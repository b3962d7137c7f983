#include "viewer/imaging/codecs/decoder_table.h"

#include <vector>

#include "viewer/imaging/codecs/codecs_internal.h"
#include "viewer/imaging/codecs/heavy_module.h"

namespace lumo {
namespace {

// IsWebPStill looks further into a file than the first bytes, so the head alone tells only a WebP.
std::optional<Bitmap> DecodeWebPStillOnly(Bytes file, const DecodeOptions& options)
{
    if (!IsWebPStill(file))
        return std::nullopt;
    return codec::DecodeWebPStill(file, options);
}

// A decoder with nothing to do with the options: none of them shrinks, stops early or tells rows.
template <std::optional<Bitmap> (*Decode)(Bytes)>
std::optional<Bitmap> Plain(Bytes file, const DecodeOptions&)
{
    return Decode(file);
}

// AVIF comes before HEIF: an AVIF counts as HEIF too. An APNG is decoded by the PNG entry.
// Made on first use: the entries hold std::functions, which other statics may not find built yet.
const std::vector<DecoderEntry>& Entries()
{
    static const std::vector<DecoderEntry> entries = {
        {.format = FormatId::Jpeg,
         .sniff = codec::LooksLikeJpeg,
         .decode = codec::DecodeJpeg,
         .decodeShown = codec::DecodeJpeg,
         .create = codec::CreateJpegDecoder},
        {.format = FormatId::Png,
         .sniff = codec::LooksLikePng,
         .decode = codec::DecodePng,
         .decodeShown = codec::DecodePng,
         .create = codec::CreatePngDecoder},
        {.format = FormatId::Apng, .sniff = codec::LooksLikePng},
        {.format = FormatId::Gif,
         .sniff = codec::LooksLikeGif,
         .decode = Plain<codec::DecodeGif>,
         .create = codec::CreateGifDecoder},
        {.format = FormatId::Bmp,
         .sniff = codec::LooksLikeBmp,
         .decode = Plain<codec::DecodeBmp>,
         .create = codec::CreateBmpDecoder},
        // An uncompressed TIFF is as large as its pixels: reading it whole first would cost as much as
        // decoding it, so libtiff reads it from the path a strip at a time.
        {.format = FormatId::Tiff,
         .sniff = codec::LooksLikeTiff,
         .decode = codec::DecodeTiff,
         .decodeFile = codec::DecodeTiffFile,
         .create = codec::CreateTiffDecoder,
         .createFile = codec::CreateTiffFileDecoder},
        {.format = FormatId::Jxr,
         .sniff = codec::LooksLikeJxr,
         .decode = Plain<codec::DecodeJxr>,
         .create = codec::CreateJxrDecoder},
        {.format = FormatId::Ico,
         .sniff = codec::LooksLikeIco,
         .decode = Plain<codec::DecodeIco>,
         .create = codec::CreateIcoDecoder},
        // Told by their bytes here; the module of their decoders is loaded when one is decoded.
        {.format = FormatId::Avif,
         .sniff = codec::LooksLikeAvif,
         .decode = Plain<codec::CallHeavy<&codec::HeavyCodecs::decodeAvif, Bytes>>,
         .create = codec::CallHeavy<&codec::HeavyCodecs::createAvifDecoder, SharedBytes>},
        {.format = FormatId::Heif,
         .sniff = codec::LooksLikeHeif,
         .decode = Plain<codec::CallHeavy<&codec::HeavyCodecs::decodeHeif, Bytes>>,
         .create = codec::CallHeavy<&codec::HeavyCodecs::createHeifDecoder, SharedBytes>},
        {.format = FormatId::Jxl,
         .sniff = codec::LooksLikeJxl,
         .decode = Plain<codec::CallHeavy<&codec::HeavyCodecs::decodeJxl, Bytes>>,
         .create = codec::CallHeavy<&codec::HeavyCodecs::createJxlDecoder, SharedBytes>},
        {.format = FormatId::WebP,
         .sniff = codec::LooksLikeWebP,
         .decode = DecodeWebPStillOnly,
         .decodeShown = codec::DecodeWebPStill,
         .create = codec::CreateWebPDecoder},
    };
    return entries;
}

} // namespace

std::span<const DecoderEntry> DecoderEntries()
{
    return Entries();
}

const DecoderEntry* EntryFor(std::span<const DecoderEntry> entries, FormatId format)
{
    for (const DecoderEntry& entry : entries) {
        if (entry.format == format && (entry.create || entry.createFile))
            return &entry;
    }
    return nullptr;
}

} // namespace lumo
