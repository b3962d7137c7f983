// JPEG XR / HD Photo through jxrlib. Its headers bring a Windows type vocabulary, so they stay
// in this one file.
#include <cstring>
#include <memory>
#include <vector>

// Ours first: the library's headers define min and max as macros, which the standard headers
// ours pull in would not survive.
#include "viewer/imaging/codecs/codecs_internal.h"

#include <JXRGlue.h>

#undef min
#undef max

namespace lumo::codec {
namespace {

struct DecoderRelease {
    void operator()(PKImageDecode* d) const { d->Release(&d); }
};
struct StreamClose {
    void operator()(WMPStream* s) const { s->Close(&s); }
};
struct ConverterRelease {
    void operator()(PKFormatConverter* c) const { c->Release(&c); }
};

enum class Layout { Bgr24, Rgb24, Bgrx32, Rgbx32, Bgra32, Rgba32, Pbgra32, Prgba32, Gray8 };

std::optional<Layout> NativeLayout(const PKPixelFormatGUID& f)
{
    if (IsEqualGUID(f, GUID_PKPixelFormat24bppBGR))
        return Layout::Bgr24;
    if (IsEqualGUID(f, GUID_PKPixelFormat24bppRGB))
        return Layout::Rgb24;
    if (IsEqualGUID(f, GUID_PKPixelFormat32bppBGR))
        return Layout::Bgrx32;
    if (IsEqualGUID(f, GUID_PKPixelFormat32bppRGB))
        return Layout::Rgbx32;
    if (IsEqualGUID(f, GUID_PKPixelFormat32bppBGRA))
        return Layout::Bgra32;
    if (IsEqualGUID(f, GUID_PKPixelFormat32bppRGBA))
        return Layout::Rgba32;
    if (IsEqualGUID(f, GUID_PKPixelFormat32bppPBGRA))
        return Layout::Pbgra32;
    if (IsEqualGUID(f, GUID_PKPixelFormat32bppPRGBA))
        return Layout::Prgba32;
    if (IsEqualGUID(f, GUID_PKPixelFormat8bppGray))
        return Layout::Gray8;
    return std::nullopt;
}

uint8_t Unpremultiply(uint8_t c, uint8_t a)
{
    return a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (c * 255u + a / 2) / a));
}

void ToBgra(Layout l, const uint8_t* s, uint8_t* o, int width)
{
    for (int x = 0; x < width; ++x, o += 4) {
        switch (l) {
        case Layout::Gray8:
            o[0] = o[1] = o[2] = s[x], o[3] = 255;
            break;
        case Layout::Bgr24:
            o[0] = s[3 * x], o[1] = s[3 * x + 1], o[2] = s[3 * x + 2], o[3] = 255;
            break;
        case Layout::Rgb24:
            o[0] = s[3 * x + 2], o[1] = s[3 * x + 1], o[2] = s[3 * x], o[3] = 255;
            break;
        default: {
            const uint8_t* p = s + 4 * x;
            const bool bgr = l == Layout::Bgrx32 || l == Layout::Bgra32 || l == Layout::Pbgra32;
            o[0] = bgr ? p[0] : p[2], o[1] = p[1], o[2] = bgr ? p[2] : p[0];
            o[3] = (l == Layout::Bgrx32 || l == Layout::Rgbx32) ? 255 : p[3];
            if (l == Layout::Pbgra32 || l == Layout::Prgba32)
                o[0] = Unpremultiply(o[0], o[3]), o[1] = Unpremultiply(o[1], o[3]),
                o[2] = Unpremultiply(o[2], o[3]);
        }
        }
    }
}

} // namespace

// A JPEG XR file is a TIFF-like container with its own version byte.
bool LooksLikeJxr(Bytes file)
{
    return ByteReader(file).Matches(0, "II\xBC");
}

std::optional<Bitmap> DecodeJxr(Bytes file)
{
    if (!LooksLikeJxr(file))
        return std::nullopt;
    // jxrlib reads through a stream that wants a writable pointer; it never writes to it.
    WMPStream* rawStream = nullptr;
    if (Failed(CreateWS_Memory(&rawStream, const_cast<uint8_t*>(file.data()), file.size())))
        return std::nullopt;
    std::unique_ptr<WMPStream, StreamClose> stream(rawStream);
    PKImageDecode* rawDecoder = nullptr;
    if (Failed(PKImageDecode_Create_WMP(&rawDecoder)))
        return std::nullopt;
    std::unique_ptr<PKImageDecode, DecoderRelease> decoder(rawDecoder);
    if (Failed(decoder->Initialize(decoder.get(), stream.get())))
        return std::nullopt;
    // Colour and alpha planes both, when the file has an alpha plane.
    decoder->WMP.wmiSCP.uAlphaMode = decoder->WMP.bHasAlpha ? 2 : 0;
    PKPixelFormatGUID format;
    I32 w = 0, h = 0;
    if (Failed(decoder->GetPixelFormat(decoder.get(), &format)) ||
        Failed(decoder->GetSize(decoder.get(), &w, &h)))
        return std::nullopt;
    std::optional<Bitmap> out = Bitmap::Create(w, h);
    if (!out)
        return std::nullopt;

    std::optional<Layout> layout = NativeLayout(format);
    std::unique_ptr<PKFormatConverter, ConverterRelease> converter;
    if (!layout) {
        // Anything else (16-bit, float, CMYK, YCC) goes through the library's own converter.
        PKPixelInfo info{};
        info.pGUIDPixFmt = &format;
        const bool alpha =
            !Failed(PixelFormatLookup(&info, LOOKUP_FORWARD)) && (info.grBit & PK_pixfmtHasAlpha);
        PKFormatConverter* rawConverter = nullptr;
        if (Failed(PKCodecFactory_CreateFormatConverter(&rawConverter)))
            return std::nullopt;
        converter.reset(rawConverter);
        char ext[] = ".bmp";
        const PKPixelFormatGUID target = alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR;
        if (Failed(converter->Initialize(converter.get(), decoder.get(), ext, target)))
            return std::nullopt;
        layout = alpha ? Layout::Bgra32 : Layout::Bgr24;
    }

    // The decoder works in 16x16 macroblocks and may touch the padding of the last ones.
    const size_t paddedWidth = (static_cast<size_t>(w) + 15) & ~size_t{15};
    const size_t paddedHeight = (static_cast<size_t>(h) + 15) & ~size_t{15};
    const size_t stride = paddedWidth * 4;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[stride * paddedHeight]());
    if (!buffer)
        return std::nullopt;
    PKRect rect{0, 0, w, h};
    const ERR copied = converter
                           ? converter->Copy(converter.get(), &rect, buffer.get(), static_cast<::U32>(stride))
                           : decoder->Copy(decoder.get(), &rect, buffer.get(), static_cast<::U32>(stride));
    if (Failed(copied))
        return std::nullopt;
    for (int y = 0; y < h; ++y)
        ToBgra(*layout, buffer.get() + stride * static_cast<size_t>(y), out->row(y), w);
    return out;
}

} // namespace lumo::codec

namespace lumo::codec {

std::unique_ptr<Decoder> CreateJxrDecoder(SharedBytes file)
{
    return std::make_unique<StillDecoder<DecodeJxr>>(std::move(file));
}

} // namespace lumo::codec
