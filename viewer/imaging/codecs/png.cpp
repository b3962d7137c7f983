// PNG through libpng's row interface: every colour type and depth becomes 8-bit BGRA, tRNS
// becomes alpha. The colour chunks (cICP, iCCP, sRGB, cHRM, gAMA) are handed on for colour
// management, not applied; the samples are given as stored.
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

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

// In the order the format ranks them: cICP, then an ICC profile, then the sRGB chunk (which says
// nothing beyond sRGB), then chromaticities and gamma.
ColourDescription Describe(png_structp png, png_infop info)
{
    ColourDescription colour;
    png_unknown_chunkp unknown = nullptr;
    const int unknownCount = png_get_unknown_chunks(png, info, &unknown);
    for (int i = 0; i < unknownCount; ++i) {
        const png_unknown_chunk& chunk = unknown[i];
        if (std::memcmp(chunk.name, "cICP", 4) == 0 && chunk.size == 4 && chunk.data[2] == 0) {
            colour.hasNclx = true;
            colour.primaries = chunk.data[0];
            colour.transfer = chunk.data[1];
            colour.matrix = 0;
            colour.fullRange = chunk.data[3] != 0;
            return colour;
        }
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0) {
        colour.icc.assign(profile, profile + length);
        return colour;
    }
    int intent = 0;
    if (png_get_sRGB(png, info, &intent))
        return colour;
    double wx, wy, rx, ry, gx, gy, bx, by;
    if (png_get_cHRM(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by)) {
        colour.hasChromaticities = true;
        colour.white[0] = wx, colour.white[1] = wy;
        colour.red[0] = rx, colour.red[1] = ry;
        colour.green[0] = gx, colour.green[1] = gy;
        colour.blue[0] = bx, colour.blue[1] = by;
    }
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma) && gamma > 0)
        colour.gamma = gamma;
    return colour;
}

bool Decode(PngContext& ctx)
{
    if (setjmp(png_jmpbuf(ctx.png)))
        return false;
    png_set_read_fn(ctx.png, &ctx, ReadBytes);
    // libpng does not know cICP; kept as an unknown chunk, it can be read like the others.
    static constexpr png_byte kCicp[] = "cICP";
    png_set_keep_unknown_chunks(ctx.png, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);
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
    AttachColour(*ctx.bitmap, Describe(ctx.png, ctx.info));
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
