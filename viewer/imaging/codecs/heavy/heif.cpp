// HEIF through libheif (HEVC decoded by libde265): the primary image, grids and alpha included.
// libheif is asked to apply none of the clean aperture, rotation and mirror: they are read from the
// boxes, the aperture cut here and the turn named for the loader, the same way as for an AVIF.
#include <libheif/heif.h>

#include "viewer/imaging/codecs/heavy/decoders.h"

namespace lumo::codec::heavy {
namespace {

// Turns the primary image of a HEIF held in memory into a BGRA bitmap. DecodeHeif opens the bytes,
// checks the claimed sizes, has libheif decode to interleaved RGB or RGBA, and passes the rows to
// CopyRows, which copies just the rectangle to be shown. Describe collects the colour data from
// the image handle, to be attached once the pixels are in place. Each libheif object sits in a
// unique_ptr with a deleter from this group, so an early return releases whatever was acquired so
// far, newest first.
struct ContextDelete {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDelete {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDelete {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDelete {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct NclxDelete {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

bool Ok(const heif_error& error)
{
    return error.code == heif_error_Ok;
}

// The ICC profile and the nclx values are read independently, so a picture may end up with both,
// one or neither.
ColourDescription Describe(const heif_image_handle* handle)
{
    ColourDescription colour;
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0) {
        colour.icc.resize(size);
        // The resize has already filled the buffer with zeros, so a failed read must empty it or
        // those zeros would pass for a profile.
        if (!Ok(heif_image_handle_get_raw_color_profile(handle, colour.icc.data())))
            colour.icc.clear();
    }
    heif_color_profile_nclx* raw = nullptr;
    if (Ok(heif_image_handle_get_nclx_color_profile(handle, &raw)) && raw) {
        std::unique_ptr<heif_color_profile_nclx, NclxDelete> nclx(raw);
        colour.hasNclx = true;
        colour.primaries = static_cast<uint16_t>(nclx->color_primaries);
        colour.transfer = static_cast<uint16_t>(nclx->transfer_characteristics);
        colour.matrix = static_cast<uint16_t>(nclx->matrix_coefficients);
        colour.fullRange = nclx->full_range_flag != 0;
    }
    return colour;
}

// Interleaved RGB(A) rows from libheif, 8 or 16 bits a sample, into BGRA.
template <typename Sample, typename Reduce>
void CopyRows(const uint8_t* plane, int stride, int left, int top, bool alpha, Reduce reduce, Bitmap& out)
{
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < out.height(); ++y) {
        // `stride` counts bytes whatever the sample type, so the row is found before the cast;
        // `left` counts pixels and is scaled after it. With 16-bit RGBA, a `left` of 10 skips 40
        // samples, or 80 bytes.
        const auto* in =
            reinterpret_cast<const Sample*>(plane + static_cast<size_t>(stride) * size_t(top + y)) +
            size_t(left) * channels;
        uint8_t* o = out.row(y);
        for (int x = 0; x < out.width(); ++x, in += channels, o += 4) {
            o[0] = reduce(in[2]);
            o[1] = reduce(in[1]);
            o[2] = reduce(in[0]);
            o[3] = alpha ? reduce(in[3]) : 255;
        }
    }
}

} // namespace

std::optional<Bitmap> DecodeHeif(Bytes file)
{
    // The context reads `file` in place without copying it, so the bytes must stay valid until
    // decoding is over.
    std::unique_ptr<heif_context, ContextDelete> context(heif_context_alloc());
    if (!context ||
        !Ok(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr)))
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (!Ok(heif_context_get_primary_image_handle(context.get(), &rawHandle)) || !rawHandle)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, HandleDelete> handle(rawHandle);
    // A size no bitmap can hold is refused before libheif allocates it, and so is a grid larger
    // than its tiles: a few hundred bytes could otherwise claim gigabytes.
    const auto fits = [](int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMaxBitmapPixels; };
    // The getters return int, so the product taken in int64_t cannot overflow.
    if (!fits(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())))
        return std::nullopt;
    if (!HeifDerivationsResolve(file))
        return std::nullopt;
    if (const std::optional<HeifGrid> grid = ReadHeifGrid(file);
        grid && (!grid->covered || !fits(grid->width, grid->height)))
        return std::nullopt;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    // libheif would cut deeper samples down to 8 bits; they are fetched whole and rounded here.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    // The layout chosen here must agree with the `alpha` flag and sample type given to CopyRows,
    // which steps 3 or 4 samples a pixel.
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsDelete> options(heif_decoding_options_alloc());
    if (!options)
        return std::nullopt;
    // Without this libheif would crop and turn the picture itself, and the steps below would do so
    // a second time.
    options->ignore_transformations = 1;
    heif_image* rawImage = nullptr;
    if (!Ok(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get())) ||
        !rawImage)
        return std::nullopt;
    std::unique_ptr<heif_image, ImageDelete> image(rawImage);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    const int sampleBytes = deep ? 2 : 1;
    // A row must hold all the samples CopyRows will read: 100 pixels of deep RGBA need a stride of
    // at least 800 bytes, 8-bit RGB 300.
    if (!plane || width < 1 || height < 1 || stride < width * (alpha ? 4 : 3) * sampleBytes)
        return std::nullopt;

    int left = 0, top = 0, w = width, h = height;
    const std::optional<HeifPresentation> presentation = ReadHeifPresentation(file, width, height);
    // A presentation may carry just an orientation; the whole picture is then copied.
    if (presentation && presentation->cropped)
        left = presentation->left, top = presentation->top, w = presentation->width, h = presentation->height;
    std::optional<Bitmap> bitmap = Bitmap::Create(w, h);
    if (!bitmap)
        return std::nullopt;
    if (deep) {
        // The range is the number of bits in use, such as 10 with a top value of 1023, not the 16
        // bits each sample is stored in.
        const DepthReducer reduce(heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved));
        CopyRows<uint16_t>(plane, stride, left, top, alpha, reduce, *bitmap);
    } else {
        CopyRows<uint8_t>(
            plane, stride, left, top, alpha, [](uint8_t v) { return v; }, *bitmap);
    }
    // CopyRows has written 255 into every alpha byte in this case.
    if (!alpha)
        bitmap->MarkOpaque();
    AttachColour(*bitmap, Describe(handle.get()));
    // 1 is Exif's value for a picture that needs no turn.
    bitmap->SetOrientation(presentation ? presentation->orientation : 1);
    return bitmap;
}

} // namespace lumo::codec::heavy

namespace lumo::codec::heavy {

std::unique_ptr<Decoder> CreateHeifDecoder(SharedBytes file)
{
    return std::make_unique<StillDecoder<DecodeHeif>>(std::move(file));
}

} // namespace lumo::codec::heavy
