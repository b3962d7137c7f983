// Frame 0 of a GIF through giflib, as a bitmap of the frame's own rectangle with the transparent
// index as alpha 0.
#include <algorithm>
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo::codec {
namespace {

struct Source {
    // The offset never passes the end of the data, so the subtraction in ReadBytes cannot wrap.
    Bytes data;
    size_t offset = 0;
};

// giflib's read callback. At the end of the data it copies what is left and returns the smaller
// count, which giflib takes as a failed read.
int ReadBytes(GifFileType* gif, GifByteType* out, int n)
{
    auto* src = static_cast<Source*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n < 0 ? 0 : n), src->data.size() - src->offset);
    std::memcpy(out, src->data.data() + src->offset, take);
    src->offset += take;
    return static_cast<int>(take);
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

} // namespace

bool LooksLikeGif(Bytes file)
{
    return ByteReader(file).Matches(0, "GIF87a") || ByteReader(file).Matches(0, "GIF89a");
}

// Walks the records up to the first image, noting transparency on the way, then decodes that
// image's lines and stops. Any failure, even on the last line, gives nothing rather than a partial
// picture.
std::optional<Bitmap> DecodeGif(Bytes file)
{
    // Declared before the handle so that it is destroyed after it: giflib keeps a pointer to it as
    // UserData.
    Source src{file};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, ReadBytes, &error));
    if (!gif)
        return std::nullopt;
    // No pixel index is negative, so -1 matches none.
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return std::nullopt;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return std::nullopt;
            // The last control extension before the image is the one that applies to it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 1) ? block[4] : -1;
            // The remaining sub-blocks have to be read off before the next record type can be
            // asked for; a null block marks the end.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return std::nullopt;
            continue;
        }
        // The end of the file before any image lands here too.
        if (type != IMAGE_DESC_RECORD_TYPE)
            return std::nullopt;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return std::nullopt;
        break;
    }

    const GifImageDesc& desc = gif->Image;
    // The frame's own colour table wins over the file's shared one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors)
        return std::nullopt;
    std::optional<Bitmap> out = Bitmap::Create(desc.Width, desc.Height);
    if (!out)
        return std::nullopt;
    std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[static_cast<size_t>(desc.Width)]);
    if (!line)
        return std::nullopt;

    // Interlaced lines arrive in four passes. For a height of 10 they fill rows 0 and 8, then 4,
    // then 2 and 6, then 1, 3, 5, 7 and 9.
    static constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kPassStart[pass] : 0, step = desc.Interlace ? kPassStep[pass] : 1;
        for (int y = start; y < desc.Height; y += step) {
            if (DGifGetLine(gif.get(), line.get(), desc.Width) == GIF_ERROR)
                return std::nullopt;
            uint8_t* o = out->row(y);
            for (int x = 0; x < desc.Width; ++x, o += 4) {
                const int i = line[x];
                // Tested before the range check, so a transparent index may lie outside the colour
                // table.
                if (i == transparent)
                    continue; // left transparent black
                // An index outside the colour table makes the frame undrawable.
                if (i >= map->ColorCount)
                    return std::nullopt;
                const GifColorType& c = map->Colors[i];
                o[0] = c.Blue, o[1] = c.Green, o[2] = c.Red, o[3] = 255;
            }
        }
    }
    return out;
}

} // namespace lumo::codec

namespace lumo::codec {
namespace {

// Walks the blocks once when it is made; every frame after that is cut out by the walk.
class GifDecoder final : public BytesDecoder {
  public:
    // The base class is built first, so bytes() already has the file when the index is made from
    // it.
    explicit GifDecoder(SharedBytes file) : BytesDecoder(std::move(file)), index_(IndexGif(bytes())) {}

  private:
    int CountFrames() override
    {
        const std::optional<GifFrameMeta> meta = Meta(0);
        return meta ? meta->count : 0;
    }

  public:
    std::optional<FrameFacts> Facts(int index) override
    {
        const std::optional<GifFrameMeta> meta = Meta(index);
        if (!meta)
            return std::nullopt;
        return FrameFacts{.info = meta->info, .depth = meta->depth, .animated = meta->count >= 2};
    }

  private:
    // The common way to the index: without one it gives nothing, and so the count is 0 and neither
    // facts nor frames come out.
    std::optional<GifFrameMeta> Meta(int index) const
    {
        return index_ ? ReadGifFrameInfo(bytes(), *index_, index) : std::nullopt;
    }

    // A single picture is decoded from the file itself. A frame of an animation is first built as
    // GIF bytes of its own, because DecodeGif reads only the first image it meets.
    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions&) override
    {
        const std::optional<GifFrameMeta> meta = Meta(index);
        if (!meta)
            return std::nullopt;
        if (meta->count < 2) {
            std::optional<DecodedFrame> still = StillFrame(DecodeGif(bytes()), meta->depth);
            // Replaces the info StillFrame took from the bitmap, so that it agrees with what Facts
            // reports.
            if (still)
                still->info = meta->info;
            return still;
        }
        // The index can be dereferenced here, since Meta gives nothing without one.
        const std::optional<GifFrameFile> built = BuildGifFrame(bytes(), *index_, index);
        if (!built)
            return std::nullopt;
        std::optional<Bitmap> bitmap = DecodeGif(Bytes(built->bytes));
        if (!bitmap)
            return std::nullopt;
        DecodedFrame frame;
        frame.bitmap = std::move(*bitmap);
        frame.info = meta->info;
        // Set after the whole info is copied, which would otherwise overwrite the delay and loop
        // count.
        frame.info.delay = built->delay;
        frame.info.loopCount = built->loopCount;
        frame.hasAlpha = true; // a frame is drawn over the ones before it
        frame.frameCount = meta->count;
        frame.depth = meta->depth;
        return frame;
    }

    std::optional<GifIndex> index_;
};

} // namespace

std::unique_ptr<Decoder> CreateGifDecoder(SharedBytes file)
{
    return std::make_unique<GifDecoder>(std::move(file));
}

} // namespace lumo::codec
