// PNG through libpng's row interface: every colour type and depth becomes 8-bit BGRA, tRNS
// becomes alpha. The colour chunks (cICP, iCCP, sRGB, cHRM, gAMA) are handed on for colour
// management, not applied; the samples are given as stored. A picture too large for a bitmap can
// still be shown, averaged down while it is read.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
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
    // For a reduced read; kept here because libpng leaves a failed read by longjmp.
    std::unique_ptr<uint8_t[]> row;
    std::vector<uint64_t> sums;
    ColourDescription colour; // from the chunks before the pixels
    const DecodeOptions* options = nullptr;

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

// 1 for the whole picture. A picture that will only be shown shrunk is read reduced, by the
// largest power of two that still covers what `shown` names (the whole picture is read when
// real pixels are wanted); one larger than any bitmap may be is reduced at least enough to fit.
// Interlaced pictures come in passes over the whole picture, so they cannot be reduced row by row.
int ReductionFor(png_uint_32 width, png_uint_32 height, const ShownSize& shown, bool interlaced)
{
    if (!shown || interlaced)
        return 1;
    const auto side = [](png_uint_32 n, int64_t k) { return (int64_t{n} + k - 1) / k; };
    int64_t k = 1;
    while (side(width, k) * side(height, k) > kMaxBitmapPixels)
        k *= 2;
    const Size need = shown(static_cast<int>(width), static_cast<int>(height));
    while (k < (int64_t{1} << 20) && side(width, 2 * k) >= need.width && side(height, 2 * k) >= need.height)
        k *= 2;
    return static_cast<int>(k);
}

// Rows of the whole picture averaged into `out` in blocks of k x k, colours weighted by alpha so
// that transparent pixels lend a block no colour. An opaque picture's sums need no weights; they
// are weighted by 255 when a block is written, which gives the same pixels.
bool ReadReduced(PngContext& ctx, png_uint_32 width, png_uint_32 height, int k, bool opaque, Bitmap& out)
{
    ctx.row.reset(new (std::nothrow) uint8_t[size_t{width} * 4]);
    try {
        ctx.sums.resize(size_t(out.width()) * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!ctx.row)
        return false;
    const auto blockSide = static_cast<png_uint_32>(k);
    const uint64_t weight = opaque ? 255 : 1;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(ctx.png, ctx.row.get(), nullptr);
        const uint8_t* p = ctx.row.get();
        for (int ox = 0; ox < out.width(); ++ox) {
            const png_uint_32 columns = std::min<png_uint_32>(blockSide, width - png_uint_32(ox) * blockSide);
            uint64_t* sum = &ctx.sums[size_t(ox) * 4];
            if (opaque) {
                uint32_t b = 0, g = 0, r = 0; // at most 2^20 pixels of 255
                for (png_uint_32 i = 0; i < columns; ++i, p += 4) {
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
                sum[3] += uint64_t{columns} * 255;
                continue;
            }
            for (png_uint_32 i = 0; i < columns; ++i, p += 4) {
                sum[0] += uint64_t{p[0]} * p[3];
                sum[1] += uint64_t{p[1]} * p[3];
                sum[2] += uint64_t{p[2]} * p[3];
                sum[3] += p[3];
            }
        }
        if ((y + 1) % blockSide != 0 && y + 1 != height)
            continue;
        const uint64_t rows = y % blockSide + 1;
        uint8_t* o = out.row(static_cast<int>(y / blockSide));
        for (int ox = 0; ox < out.width(); ++ox, o += 4) {
            uint64_t* sum = &ctx.sums[size_t(ox) * 4];
            const uint64_t columns = std::min<uint64_t>(blockSide, width - uint64_t(ox) * blockSide);
            const uint64_t alpha = sum[3];
            for (int c = 0; c < 3; ++c)
                o[c] = alpha == 0 ? 0 : static_cast<uint8_t>((sum[c] * weight + alpha / 2) / alpha);
            o[3] = static_cast<uint8_t>((alpha + rows * columns / 2) / (rows * columns));
            std::fill(sum, sum + 4, 0);
        }
    }
    return true;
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
    const int k = ReductionFor(width, height, ctx.options->shown,
                               png_get_interlace_type(ctx.png, ctx.info) != PNG_INTERLACE_NONE);
    const auto reduced = [k](png_uint_32 n) { return static_cast<int>((int64_t{n} + k - 1) / k); };
    ctx.bitmap = Bitmap::Create(reduced(width), reduced(height));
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
        if (static_cast<const PngContext*>(png_get_io_ptr(png))->options->cancelled())
            png_error(png, "cancelled");
    });
    png_read_update_info(ctx.png, ctx.info);
    if (png_get_rowbytes(ctx.png, ctx.info) != size_t{width} * 4)
        return false;
    // The colour chunks come before the first IDAT, so the rows can be told of with them.
    ctx.colour = Describe(ctx.png, ctx.info);
    if (k > 1) {
        if (!ReadReduced(ctx, width, height, k, opaque, *ctx.bitmap))
            return false;
        ctx.bitmap->MarkReducedFrom(static_cast<int>(width), static_cast<int>(height));
    } else {
        try {
            ctx.rows.resize(height);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (png_uint_32 y = 0; y < height; ++y)
            ctx.rows[y] = ctx.bitmap->row(static_cast<int>(y));
        if (png_get_interlace_type(ctx.png, ctx.info) != PNG_INTERLACE_NONE) {
            png_read_image(ctx.png, ctx.rows.data());
        } else {
            // Rows are final as they come, so they are told of in bands.
            constexpr png_uint_32 kBandRows = 64;
            for (png_uint_32 y = 0; y < height; y += kBandRows) {
                const png_uint_32 n = std::min(kBandRows, height - y);
                png_read_rows(ctx.png, ctx.rows.data() + y, nullptr, n);
                ctx.options->TellRows(*ctx.bitmap, ctx.colour, static_cast<int>(y), static_cast<int>(y + n));
            }
        }
    }
    png_read_end(ctx.png, nullptr);
    if (opaque)
        ctx.bitmap->MarkOpaque();
    AttachColour(*ctx.bitmap, std::move(ctx.colour));
    return true;
}

} // namespace

bool LooksLikePng(Bytes file)
{
    return ByteReader(file).Matches(0, "\x89PNG\r\n\x1A\n");
}

std::optional<Bitmap> DecodePng(Bytes file, const DecodeOptions& options)
{
    if (!LooksLikePng(file))
        return std::nullopt;
    auto ctx = std::make_unique<PngContext>();
    // libpng sets aside and clears room for a chunk as large as its header claims before reading
    // it, whatever the chunk limits say: a few bytes claiming 2 GB of text cost 2 GB. A chunk that
    // runs off the file fails the read when it is reached either way, so libpng is shown the file
    // only up to it.
    ctx->data = file.first(PngWholeChunksLength(file));
    ctx->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
    if (!ctx->png)
        return std::nullopt;
    ctx->info = png_create_info_struct(ctx->png);
    if (!ctx->info)
        return std::nullopt;
    ctx->options = &options;
    const bool decoded = Decode(*ctx);
    options.SettleRows(); // before the bitmap is handed out or freed
    if (!decoded)
        return std::nullopt;
    return std::move(ctx->bitmap);
}

} // namespace lumo::codec
