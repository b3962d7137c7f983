#include "viewer/imaging/loader.h"

#include <sys/stat.h>

#include <utility>

#include "platform/platform.h"
#include "viewer/imaging/archive.h"

namespace lumo {
namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool EnsureFileBytes(const std::string& path, PictureState& state)
{
    if (!state.FileBytes) {
        state.FileBytes = ReadWholeFile(path);
        state.GifBlocks.reset();
        state.Frames.reset();
    }
    return state.FileBytes.has_value();
}

Bytes FileSpan(const PictureState& state)
{
    return Bytes(state.FileBytes->data(), state.FileBytes->size());
}

void Premultiplied(Bitmap& bitmap, PictureState& state)
{
    PremultiplyAlpha(bitmap);
    state.HasAlpha = 1;
}

// What ReadViewOrientation reads of a file: a JPEG's first two segments, each at most 64 KiB.
constexpr size_t kOrientationHead = 2 + 2 * (4 + 65535);

// With Exif on, the orientation a JPEG's Exif block gives the view (FileBytes when present, else
// the file's head); 0 for any other file, and for every file with Exif off.
uint32_t ReadViewOrientation(const CodecPort& codecs, const std::string& path, const ViewerSettings& settings,
                             const std::optional<std::vector<uint8_t>>& fileBytes)
{
    if (!settings.Exif)
        return 0;
    if (fileBytes)
        return codecs.ReadExifOrientation(Bytes(*fileBytes));
    // The orientation is looked for in a JPEG's first two segments only, each at most 64 KiB:
    // reading the whole of a large photo for it would cost as much as decoding it.
    const std::optional<std::vector<uint8_t>> head = ReadFileHead(path, kOrientationHead);
    return head ? codecs.ReadExifOrientation(Bytes(*head)) : 0;
}

// Only a JPEG's Exif turns the view; every other file (a picture with a turn of its own too, which
// its pixels take) sets it upright, as a JPEG without the tag does.
void TurnView(const CodecPort& codecs, uint32_t exifOrientation, ViewerSettings& settings)
{
    if (!settings.Exif)
        return;
    int rotation = settings.Rotation;
    bool mirror = settings.Mirror;
    if (codecs.OrientationToView(exifOrientation, rotation, mirror)) {
        settings.Rotation = rotation;
        settings.Mirror = mirror;
    }
}

// A picture's own turn, applied to its pixels; the record and a frame that covers the whole
// picture (an animation's canvas) name the upright sides. False when memory runs out.
bool TurnUpright(Bitmap& bitmap, PictureRecord& record, FrameInfo& frame)
{
    const uint32_t orientation = bitmap.orientation();
    if (orientation <= 1)
        return true;
    const int codedWidth = bitmap.width(), codedHeight = bitmap.height();
    std::optional<Bitmap> upright = Orient(std::move(bitmap), orientation);
    if (!upright)
        return false;
    bitmap = std::move(*upright);
    bitmap.SetOrientation(1);
    if (bitmap.width() == codedWidth)
        return true;
    std::swap(record.width, record.height);
    record.rowBytes = record.width * 4;
    if (frame.left == 0 && frame.top == 0 && frame.width == codedWidth && frame.height == codedHeight)
        std::swap(frame.width, frame.height);
    return true;
}

void PremultiplyIfMeaningful(Bitmap& bitmap, PictureState& state)
{
    state.HasAlpha = AnalyseAlpha(bitmap);
    if (state.HasAlpha)
        PremultiplyAlpha(bitmap);
}

// An animation frame, rebuilt by the codec layer as a file of its own, decoded like any picture
// and handed on premultiplied with its alpha in use.
std::optional<Bitmap> DecodeBuiltFrame(const Imaging& imaging, Bytes frame, PictureState& state)
{
    std::optional<Bitmap> bitmap = imaging.codecs.DecodeBytes(frame);
    if (bitmap)
        Premultiplied(*bitmap, state);
    return bitmap;
}

// The codec layer's picture of a whole file: the read-ahead's when it made one. An empty one says
// the unchanged file came to nothing there, so it is not decoded a second time.
std::optional<Bitmap> DecodeWhole(const Imaging& imaging, const std::string& path8)
{
    if (imaging.ahead) {
        if (std::optional<Bitmap> ahead = imaging.ahead->TakeDecoded(path8)) {
            if (ahead->empty())
                return std::nullopt;
            return ahead;
        }
    }
    return imaging.codecs.DecodeFile(path8, DecodeOptions{.shown = imaging.shown});
}

// A still GIF goes to the codec layer; only a frame of an animation is cut out here.
std::optional<Bitmap> GifRoute(const Imaging& imaging, const std::string& path8, PictureState& state,
                               PictureRecord& record, int& depth)
{
    if (!EnsureFileBytes(path8, state))
        return std::nullopt;
    const Bytes bytes = FileSpan(state);
    if (!state.GifBlocks)
        state.GifBlocks = imaging.codecs.IndexGif(bytes);
    if (!state.GifBlocks)
        return std::nullopt;
    const GifIndex& index = *state.GifBlocks;
    std::optional<GifFrameMeta> meta = imaging.codecs.ReadGifFrameInfo(bytes, index, 0);
    if (!meta)
        return std::nullopt;
    if (meta->count > 0) {
        state.SubIndex = WrapFrame(state.SubIndex, meta->count);
        if (state.SubIndex != 0)
            meta = imaging.codecs.ReadGifFrameInfo(bytes, index, state.SubIndex);
    }
    if (!meta)
        return std::nullopt;
    state.Frame = meta->info;
    depth = meta->depth;
    record.SourceDepth = depth;
    if (meta->count < 2)
        return std::nullopt;
    const std::optional<GifFrameFile> built = imaging.codecs.BuildGifFrame(bytes, index, state.SubIndex);
    if (!built)
        return std::nullopt;
    state.Frame.delay = built->delay;
    state.Frame.loopCount = built->loopCount;
    return DecodeBuiltFrame(imaging, Bytes(built->bytes), state);
}

std::optional<Bitmap> PngRoute(const Imaging& imaging, const std::string& path8, PictureState& state,
                               PictureRecord& record, int& depth)
{
    if (!EnsureFileBytes(path8, state))
        return std::nullopt;
    const Bytes bytes = FileSpan(state);
    if (const int count = imaging.codecs.ApngFrameCount(bytes); count > 0)
        state.SubIndex = WrapFrame(state.SubIndex, count);
    std::optional<ApngMeta> meta = imaging.codecs.ParseApngChunks(bytes, state.SubIndex);
    if (!meta)
        return std::nullopt;
    state.Frame = meta->info;
    state.Frame.background = 0;
    state.HasAlpha = 0;
    depth = meta->depth;
    record.SourceDepth = depth;
    if (!meta->animated)
        return std::nullopt;
    const std::optional<std::vector<uint8_t>> built =
        imaging.codecs.BuildApngFrame(bytes, state.SubIndex, state.Frame.code);
    if (!built)
        return std::nullopt;
    return DecodeBuiltFrame(imaging, Bytes(*built), state);
}

// A frame the codec layer decoded whole: premultiplied when its alpha is in use, and its depth is
// 32 or 24 bits by that.
std::optional<Bitmap> TakeDecodedFrame(std::optional<DecodedFrame> frame, PictureState& state,
                                       PictureRecord& record, int& depth)
{
    if (!frame || frame->bitmap.empty())
        return std::nullopt;
    FillRecord(record, frame->bitmap);
    state.Frame = frame->info;
    state.HasAlpha = frame->hasAlpha ? 1 : 0;
    if (frame->hasAlpha)
        PremultiplyAlpha(frame->bitmap);
    depth = frame->hasAlpha ? 32 : 24;
    record.SourceDepth = depth;
    return std::move(frame->bitmap);
}

std::optional<Bitmap> WebPRoute(const Imaging& imaging, const std::string& path8, PictureState& state,
                                PictureRecord& record, int& depth)
{
    if (!EnsureFileBytes(path8, state))
        return std::nullopt;
    // A still goes the codec layer's way, so the read-ahead's picture (reduced to the screen) is
    // taken; an animation is decoded frame by frame.
    if (IsWebPStill(FileSpan(state))) {
        std::optional<Bitmap> bitmap = DecodeWhole(imaging, path8);
        if (!bitmap)
            return std::nullopt;
        state.SubIndex = 0;
        state.Frame = FrameInfo{};
        state.Frame.width = bitmap->fullWidth(), state.Frame.height = bitmap->fullHeight();
        state.Frame.delay = 100;
        const bool alpha = !bitmap->knownOpaque();
        FillRecord(record, *bitmap);
        state.HasAlpha = alpha ? 1 : 0;
        if (alpha)
            PremultiplyAlpha(*bitmap);
        depth = alpha ? 32 : 24;
        record.SourceDepth = depth;
        return bitmap;
    }
    const int count = imaging.codecs.WebPFrameCount(FileSpan(state));
    if (count < 1)
        return std::nullopt;
    state.SubIndex = WrapFrame(state.SubIndex, count);
    return TakeDecodedFrame(imaging.codecs.DecodeWebPFrame(FileSpan(state), state.SubIndex), state, record,
                            depth);
}

// An animated AVIF or JPEG XL, frame by frame; a still one goes on to the codec layer like any
// picture it reads. Only files the WICExt gate lets through take this route, but a file whose frames
// are being stepped keeps its reader while the gate is closed for the step.
std::optional<Bitmap> FrameSequenceRoute(const Imaging& imaging, const std::string& path8,
                                         const std::string& extension, const ViewerSettings& settings,
                                         PictureState& state, PictureRecord& record, int& depth)
{
    if (!EnsureFileBytes(path8, state))
        return std::nullopt;
    const Bytes bytes = FileSpan(state);
    const bool open = state.Frames && state.Frames->Reads(bytes);
    if (!open && !PassesCodecGate(extension, settings.WICExt))
        return std::nullopt;
    if (!open)
        state.Frames = imaging.codecs.OpenFrameSequence(bytes);
    if (!state.Frames)
        return std::nullopt;
    state.SubIndex = WrapFrame(state.SubIndex, state.Frames->FrameCount());
    return TakeDecodedFrame(state.Frames->Frame(state.SubIndex), state, record, depth);
}

// Icons and multi-page TIFFs: `count` sub-items, of which the codec picks `SubIndex` once it is
// wrapped.
using PickSubItem = std::optional<DecodedFrame> (CodecPort::*)(Bytes, int) const;

std::optional<Bitmap> SubItemRoute(const Imaging& imaging, PickSubItem pick, int count, bool alphaAlways,
                                   PictureState& state, PictureRecord& record, int& depth)
{
    if (count < 1)
        return std::nullopt;
    state.SubIndex = WrapFrame(state.SubIndex, count);
    state.LastSubIndex = count == 1 ? -1 : count - 1;
    std::optional<DecodedFrame> item = (imaging.codecs.*pick)(FileSpan(state), state.SubIndex);
    if (!item)
        return std::nullopt;
    Bitmap& bitmap = item->bitmap;
    if (alphaAlways)
        Premultiplied(bitmap, state);
    else
        PremultiplyIfMeaningful(bitmap, state);
    FillRecord(record, bitmap);
    depth = item->depth;
    record.SourceDepth = depth;
    return std::move(bitmap);
}

std::optional<Bitmap> IconRoute(const Imaging& imaging, const std::string& path8, PictureState& state,
                                PictureRecord& record, int& depth)
{
    if (!EnsureFileBytes(path8, state))
        return std::nullopt;
    return SubItemRoute(imaging, &CodecPort::PickIconImage, imaging.codecs.IconImageCount(FileSpan(state)),
                        true, state, record, depth);
}

// A TIFF of several pages steps through them as an icon through its images. A one-page file is
// left to the codec layer, which may have read it ahead.
std::optional<Bitmap> TiffRoute(const Imaging& imaging, const std::string& path8, PictureState& state,
                                PictureRecord& record, int& depth)
{
    const int pages = imaging.codecs.TiffPageCount(path8);
    if (pages < 2 || !EnsureFileBytes(path8, state))
        return std::nullopt;
    return SubItemRoute(imaging, &CodecPort::PickTiffPage, pages, false, state, record, depth);
}

// The route of a format with one of its own; nothing leaves the file to the codec layer.
std::optional<Bitmap> OwnRoute(const Imaging& imaging, Route route, const std::string& path8,
                               const std::string& extension, const ViewerSettings& settings,
                               PictureState& state, PictureRecord& record, int& depth, int direction,
                               int nesting)
{
    switch (route) {
    case Route::Codecs:
        return std::nullopt;
    case Route::GifFrames:
        return GifRoute(imaging, path8, state, record, depth);
    case Route::PngFrames:
        return PngRoute(imaging, path8, state, record, depth);
    case Route::WebPFrames:
        return WebPRoute(imaging, path8, state, record, depth);
    case Route::FrameSequence:
        return FrameSequenceRoute(imaging, path8, extension, settings, state, record, depth);
    case Route::IconImages:
        return IconRoute(imaging, path8, state, record, depth);
    case Route::TiffPages:
        if (!PassesCodecGate(extension, settings.WICExt))
            return std::nullopt;
        return TiffRoute(imaging, path8, state, record, depth);
    case Route::Archive:
        if (!settings.SearchInArchive)
            return std::nullopt;
        return BrowseZip(imaging, record, path8, state, settings, direction, nesting);
    }
    return std::nullopt;
}

} // namespace

std::string LowerExtensionOf(std::u16string_view path)
{
    return LowerExtension(WideToAnsi(PathExtension(path)));
}

void ApplyExifOrientation(const CodecPort& codecs, const std::string& path, ViewerSettings& settings,
                          const std::optional<std::vector<uint8_t>>& fileBytes)
{
    TurnView(codecs, ReadViewOrientation(codecs, path, settings, fileBytes), settings);
}

void ApplyOrientation(const CodecPort& codecs, uint32_t exifOrientation, std::optional<Bitmap>& bitmap,
                      PictureRecord& record, PictureState& state, ViewerSettings& settings)
{
    TurnView(codecs, exifOrientation, settings);
    if (bitmap && !TurnUpright(*bitmap, record, state.Frame)) {
        bitmap.reset();
        record.width = kPictureUnsupported;
    }
}

bool ReadAsSeveralPictures(const CodecPort& codecs, const std::string& path8)
{
    // Sequence brands and JPEG XL's basic info sit at the start of their files.
    constexpr size_t kSequenceHead = 64 * 1024;
    const Format* format = FormatOfExtension(LowerExtensionOf(WidePath(path8)));
    switch (format ? format->several : SeveralPictures::Never) {
    case SeveralPictures::PageCount:
        return codecs.TiffPageCount(path8) >= 2;
    case SeveralPictures::SequenceHead: {
        const std::optional<std::vector<uint8_t>> head = ReadFileHead(path8, kSequenceHead);
        return head && LooksLikeFrameSequence(*head);
    }
    case SeveralPictures::Never:
    case SeveralPictures::WhileRead:
        break;
    }
    return false;
}

std::optional<Bitmap> LoadPicture(const Imaging& imaging, PictureRecord& record, std::u16string_view path,
                                  ViewerSettings& settings, PictureState& state, int direction)
{
    const std::string path8 = NativePath(path);
    if (!Exists(path8)) {
        record.width = kPictureMissing;
        return std::nullopt;
    }
    const std::string extension8 = WideToAnsi(PathExtension(path));
    record.width = 0;
    record.height = 0;
    // Read before the decode: the bytes a route keeps may be an archive member's, whose Exif the
    // view does not follow.
    const uint32_t exif = ReadViewOrientation(imaging.codecs, path8, settings, state.FileBytes);
    std::optional<Bitmap> bitmap =
        DecodePicture(imaging, path, path8, extension8, state, record, settings, direction);
    ApplyOrientation(imaging.codecs, exif, bitmap, record, state, settings);
    return bitmap;
}

std::optional<Bitmap> DecodePicture(const Imaging& imaging, std::u16string_view widePath,
                                    const std::string& path8, const std::string& extension8,
                                    PictureState& state, PictureRecord& record,
                                    const ViewerSettings& settings, int direction, int nesting)
{
    state.HasAlpha = 0;
    state.LastSubIndex = -1;
    int depth = -1;
    const std::string extension = LowerExtension(extension8);
    std::optional<Bitmap> bitmap;

    if (!imaging.plugins.empty()) {
        bitmap =
            ProbePlugins(imaging, widePath, path8, extension8, state, record, settings, direction, nesting);
        if (bitmap && record.width != kPictureUnsupported)
            depth = record.SourceDepth;
    }
    const Format* format = FormatOfExtension(extension);
    if (!bitmap && format)
        bitmap = OwnRoute(imaging, format->route, path8, extension, settings, state, record, depth, direction,
                          nesting);
    if (!bitmap && PassesCodecGate(extension, settings.WICExt)) {
        bitmap = DecodeWhole(imaging, path8);
        if (bitmap) {
            if (depth == -1) {
                FillRecord(record, *bitmap);
                depth = 32;
            }
            PremultiplyIfMeaningful(*bitmap, state);
        }
    }

    if (!bitmap) {
        record.width = kPictureUnsupported;
        return std::nullopt;
    }
    if (record.width == kPictureUnsupported)
        return std::nullopt;
    if (record.width == 0)
        FillRecord(record, *bitmap);
    switch (format ? format->depth : SourceDepth::Decoded) {
    case SourceDepth::Decoded:
        break;
    case SourceDepth::Routed:
        record.SourceDepth = depth;
        break;
    case SourceDepth::Bmp:
        record.SourceDepth = imaging.codecs.BmpSourceDepth(path8);
        break;
    case SourceDepth::Tiff:
        record.SourceDepth = state.LastSubIndex >= 0 ? depth : imaging.codecs.TiffSourceDepth(path8);
        break;
    case SourceDepth::Jpeg:
        record.SourceDepth = 24;
        break;
    }
    return bitmap;
}

} // namespace lumo
