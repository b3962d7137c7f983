// JPEG through libjpeg-turbo. Its errors leave through longjmp, so everything the decoder touches
// after setjmp lives in one heap context whose address never changes.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include "viewer/imaging/codecs/cmyk.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo::codec {
namespace {

// Encoders write about ten scans; a thousand covers every split of the coefficients by band and
// bit that makes sense. libjpeg reads any number, each a pass over the whole picture, so a few
// hundred kilobytes of repeated scans would otherwise keep it busy for minutes.
constexpr int kMaxScans = 1000;

struct JpegContext {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump;
    bool created = false;
    std::optional<Bitmap> bitmap;
    std::unique_ptr<uint8_t[]> cmykRow;
    ColourDescription colour;
    const DecodeOptions* options = nullptr;

    ~JpegContext()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    std::longjmp(static_cast<JpegContext*>(info->client_data)->jump, 1);
}

void Silent(j_common_ptr) {}

// A progressive file is read whole, every scan, before its first row comes out; the check between
// rows would come too late for it.
void Progress(j_common_ptr common)
{
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (static_cast<JpegContext*>(common->client_data)->options->cancelled() ||
        info->input_scan_number > kMaxScans)
        ErrorExit(common);
}

// Adobe's writers store CMYK inverted (0 = full ink); everything else stores it straight.
void CmykToBgra(const uint8_t* cmyk, uint8_t* out, int width, bool inverted)
{
    const unsigned flip = inverted ? 255 : 0;
    for (int x = 0; x < width; ++x, cmyk += 4, out += 4) {
        CmykToBgr(cmyk[0] ^ flip, cmyk[1] ^ flip, cmyk[2] ^ flip, cmyk[3] ^ flip, out);
        out[3] = 255;
    }
}

// The decoder's own shrinking (its inverse DCT at 1/8 to 7/8 of the size) costs a fraction of a
// full decode, and its filtering is as good as any resampler's. The smallest that still covers the
// size the picture will be shown at wins; none covers it: the full size. The eighths between the
// halves matter on large screens: a 24-megapixel photo fitted to a 4K screen comes out at 5/8, 38
// instead of 96 MB, and a little faster.
void ChooseScale(jpeg_decompress_struct& info, const ShownSize& shown)
{
    if (!shown)
        return;
    const Size need = shown(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    constexpr unsigned kEighths = 8;
    for (unsigned numerator = 1; numerator < kEighths; ++numerator) {
        // What the decoder makes: the size scaled and rounded up.
        const int64_t width = (int64_t{info.image_width} * numerator + kEighths - 1) / kEighths;
        const int64_t height = (int64_t{info.image_height} * numerator + kEighths - 1) / kEighths;
        if (width >= need.width && height >= need.height) {
            info.scale_num = numerator;
            info.scale_denom = kEighths;
            return;
        }
    }
}

// The ICC profile spread over APP2 chunks, put together in their order by the library.
void ReadProfile(jpeg_decompress_struct& info, ColourDescription& colour)
{
    JOCTET* data = nullptr;
    unsigned int size = 0;
    if (!jpeg_read_icc_profile(&info, &data, &size) || data == nullptr)
        return;
    const std::unique_ptr<JOCTET, decltype(&std::free)> owned(data, &std::free);
    colour.icc.assign(data, data + size);
}

bool Decode(JpegContext& ctx, Bytes file)
{
    if (setjmp(ctx.jump))
        return false;
    jpeg_create_decompress(&ctx.info);
    ctx.created = true;
    ctx.progress.progress_monitor = Progress;
    ctx.info.progress = &ctx.progress; // after the create, which clears the struct
    jpeg_mem_src(&ctx.info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&ctx.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&ctx.info, TRUE);
    ReadProfile(ctx.info, ctx.colour);
    const bool cmyk = ctx.info.jpeg_color_space == JCS_CMYK || ctx.info.jpeg_color_space == JCS_YCCK;
    // Only a CMYK profile can take the inks; any other one beside them says nothing usable.
    const bool keepInks = cmyk && IsCmykProfile(ctx.colour.icc);
    if (cmyk && !keepInks)
        ctx.colour.icc.clear();
    ctx.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    ChooseScale(ctx.info, ctx.options->shown);
    jpeg_calc_output_dimensions(&ctx.info);
    // Refuse what the pixel budget refuses before the decoder allocates anything of that size.
    if (ctx.info.output_width > INT32_MAX || ctx.info.output_height > INT32_MAX)
        return false;
    ctx.bitmap =
        Bitmap::Create(static_cast<int>(ctx.info.output_width), static_cast<int>(ctx.info.output_height));
    if (!ctx.bitmap)
        return false;
    if (cmyk) {
        ctx.cmykRow.reset(new (std::nothrow) uint8_t[size_t{ctx.info.output_width} * 4]);
        if (!ctx.cmykRow)
            return false;
    }
    jpeg_start_decompress(&ctx.info);
    if (ctx.info.output_components != 4)
        return false;
    const bool inverted = ctx.info.saw_Adobe_marker;
    if (keepInks) {
        const size_t bytes = ctx.bitmap->sizeBytes();
        try {
            ctx.colour.cmyk.resize(bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        ctx.colour.cmykInverted = inverted;
    }
    // Several rows per call, as many as the decoder makes at once: one row at a time would send
    // every row of subsampled pictures through an extra buffer. Finished RGB rows are told of in
    // bands (inks are converted at the end, with all of them).
    constexpr int kBandRows = 64;
    int told = 0;
    while (ctx.info.output_scanline < ctx.info.output_height) {
        if (ctx.options->cancelled())
            return false;
        const int y = static_cast<int>(ctx.info.output_scanline);
        if (cmyk) {
            JSAMPROW row = ctx.cmykRow.get();
            if (jpeg_read_scanlines(&ctx.info, &row, 1) != 1)
                return false;
            CmykToBgra(ctx.cmykRow.get(), ctx.bitmap->row(y), ctx.bitmap->width(), inverted);
            if (keepInks)
                std::memcpy(ctx.colour.cmyk.data() + ctx.bitmap->stride() * static_cast<size_t>(y),
                            ctx.cmykRow.get(), ctx.bitmap->stride());
            continue;
        }
        JSAMPROW rows[16];
        const int n = std::min(16, ctx.bitmap->height() - y);
        for (int i = 0; i < n; ++i)
            rows[i] = ctx.bitmap->row(y + i);
        if (jpeg_read_scanlines(&ctx.info, rows, static_cast<JDIMENSION>(n)) == 0)
            return false;
        const int done = static_cast<int>(ctx.info.output_scanline);
        if (done - told >= kBandRows || done == ctx.bitmap->height()) {
            ctx.options->TellRows(*ctx.bitmap, ctx.colour, told, done);
            told = done;
        }
    }
    jpeg_finish_decompress(&ctx.info);
    ctx.bitmap->MarkOpaque(); // both colour routes write alpha 255
    if (ctx.info.scale_num < ctx.info.scale_denom)
        ctx.bitmap->MarkReducedFrom(static_cast<int>(ctx.info.image_width),
                                    static_cast<int>(ctx.info.image_height));
    AttachColour(*ctx.bitmap, std::move(ctx.colour));
    return true;
}

} // namespace

bool LooksLikeJpeg(Bytes file)
{
    return ByteReader(file).Matches(0, "\xFF\xD8\xFF");
}

std::optional<Bitmap> DecodeJpeg(Bytes file, const DecodeOptions& options)
{
    auto ctx = std::make_unique<JpegContext>();
    ctx->info.err = jpeg_std_error(&ctx->error);
    ctx->error.error_exit = ErrorExit;
    ctx->error.output_message = Silent;
    ctx->info.client_data = ctx.get();
    ctx->options = &options;
    const bool decoded = Decode(*ctx, file);
    options.SettleRows(); // before the bitmap is handed out or freed
    if (!decoded)
        return std::nullopt;
    return std::move(ctx->bitmap);
}

} // namespace lumo::codec

namespace lumo::codec {

namespace {

class JpegDecoder final : public BytesDecoder {
  public:
    explicit JpegDecoder(SharedBytes file) : BytesDecoder(std::move(file)) {}

  private:
    std::optional<DecodedFrame> DecodeFrame(int, const DecodeOptions& options) override
    {
        return StillFrame(DecodeJpeg(bytes(), options), 24);
    }
};

} // namespace

std::unique_ptr<Decoder> CreateJpegDecoder(SharedBytes file)
{
    return std::make_unique<JpegDecoder>(std::move(file));
}

} // namespace lumo::codec
