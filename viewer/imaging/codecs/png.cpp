// PNG through libpng's row interface: every colour type and depth becomes 8-bit BGRA, tRNS
// becomes alpha. Gamma chunks are not applied; the samples are shown as stored.
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "viewer/imaging/codecs/cancel.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo::codec {
namespace {

struct PngContext {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Bytes data;
    size_t offset = 0;
    std::optional<Bitmap> bitmap;
    std::vector<png_bytep> rows;

    ~PngContext() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void ReadBytes(png_structp png, png_bytep out, size_t n)
{
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (n > ctx->data.size() - ctx->offset)
        png_error(png, "truncated");
    std::memcpy(out, ctx->data.data() + ctx->offset, n);
    ctx->offset += n;
}

void Warning(png_structp, png_const_charp) {}
void Error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

bool Decode(PngContext& ctx)
{
    if (setjmp(png_jmpbuf(ctx.png)))
        return false;
    png_set_read_fn(ctx.png, &ctx, ReadBytes);
    png_read_info(ctx.png, ctx.info);
    const png_uint_32 width = png_get_image_width(ctx.png, ctx.info);
    const png_uint_32 height = png_get_image_height(ctx.png, ctx.info);
    const int colorType = png_get_color_type(ctx.png, ctx.info);
    if (width > INT32_MAX || height > INT32_MAX)
        return false;
    ctx.bitmap = Bitmap::Create(static_cast<int>(width), static_cast<int>(height));
    if (!ctx.bitmap)
        return false;
    png_set_expand(ctx.png);
    png_set_strip_16(ctx.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(ctx.png);
    png_set_bgr(ctx.png);
    const bool opaque =
        !(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(ctx.png, ctx.info, PNG_INFO_tRNS);
    if (opaque)
        png_set_filler(ctx.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(ctx.png);
    // Called after every row of every pass; png_error leaves through Error's jump.
    png_set_read_status_fn(ctx.png, [](png_structp png, png_uint_32, int) {
        if (DecodeCancelled())
            png_error(png, "cancelled");
    });
    png_read_update_info(ctx.png, ctx.info);
    if (png_get_rowbytes(ctx.png, ctx.info) != ctx.bitmap->stride())
        return false;
    try {
        ctx.rows.resize(height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        ctx.rows[y] = ctx.bitmap->row(static_cast<int>(y));
    png_read_image(ctx.png, ctx.rows.data());
    png_read_end(ctx.png, nullptr);
    if (opaque)
        ctx.bitmap->MarkOpaque();
    return true;
}

} // namespace

bool LooksLikePng(Bytes file)
{
    return StartsWith(file, 0, "\x89PNG\r\n\x1A\n", 8);
}

std::optional<Bitmap> DecodePng(Bytes file)
{
    if (!LooksLikePng(file))
        return std::nullopt;
    auto ctx = std::make_unique<PngContext>();
    ctx->data = file;
    ctx->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
    if (!ctx->png)
        return std::nullopt;
    ctx->info = png_create_info_struct(ctx->png);
    if (!ctx->info)
        return std::nullopt;
    if (!Decode(*ctx))
        return std::nullopt;
    return std::move(ctx->bitmap);
}

} // namespace lumo::codec
