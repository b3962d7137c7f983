#include "viewer/imaging/loader.h"

#include <sys/stat.h>

#include <utility>

#include "platform/platform.h"
#include "viewer/imaging/archive.h"
#include "viewer/imaging/shown_decode.h"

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
        std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
        if (!bytes)
            return false;
        state.FileBytes = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
    }
    return true;
}

// The decoder kept on FileBytes for `format`, or the one made for it now.
Decoder* Hold(PictureState& state, FormatId format, std::unique_ptr<Decoder> decoder)
{
    state.Frames = std::move(decoder);
    state.FramesOn = state.Frames ? state.FileBytes : nullptr;
    state.FramesFormat = format;
    return state.Frames.get();
}

Decoder* Held(PictureState& state, FormatId format)
{
    const bool held = state.Frames && state.FileBytes && state.FramesOn == state.FileBytes;
    return held && state.FramesFormat == format ? state.Frames.get() : nullptr;
}

Decoder* HeldDecoder(const Imaging& imaging, FormatId format, PictureState& state)
{
    if (Decoder* held = Held(state, format))
        return held;
    const DecoderEntry* entry = EntryFor(imaging.decoders, format);
    if (!entry || !entry->create)
        return Hold(state, format, nullptr);
    return Hold(state, format, entry->create(state.FileBytes));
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
uint32_t ReadViewOrientation(const std::string& path, const ViewerSettings& settings,
                             const SharedBytes& fileBytes)
{
    if (!settings.Exif)
        return 0;
    if (fileBytes)
        return ReadExifOrientation(Bytes(*fileBytes));
    // The orientation is looked for in a JPEG's first two segments only, each at most 64 KiB:
    // reading the whole of a large photo for it would cost as much as decoding it.
    const std::optional<std::vector<uint8_t>> head = ReadFileHead(path, kOrientationHead);
    return head ? ReadExifOrientation(Bytes(*head)) : 0;
}

// Only a JPEG's Exif turns the view; every other file (a picture with a turn of its own too, which
// its pixels take) sets it upright, as a JPEG without the tag does.
void TurnView(uint32_t exifOrientation, ViewerSettings& settings)
{
    if (!settings.Exif)
        return;
    int rotation = settings.Rotation;
    bool mirror = settings.Mirror;
    if (OrientationToView(exifOrientation, rotation, mirror)) {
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

// A frame the decoder gave: in the display's colours, premultiplied with its alpha in use.
std::optional<Bitmap> ShownAnimationFrame(const Imaging& imaging, std::optional<DecodedFrame>& frame,
                                          PictureState& state)
{
    if (!frame)
        return std::nullopt;
    ShowFrame(imaging.colours, frame->bitmap);
    Premultiplied(frame->bitmap, state);
    return std::move(frame->bitmap);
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
    return DecodeShownFile(imaging.decoders, imaging.colours, path8, DecodeOptions{.shown = imaging.shown});
}

// A still GIF goes to the codec layer; only a frame of an animation is decoded here.
std::optional<Bitmap> GifRoute(const Imaging& imaging, const std::string& path8, PictureState& state,
                               PictureRecord& record, int& depth)
{
    if (!EnsureFileBytes(path8, state))
        return std::nullopt;
    Decoder* gif = HeldDecoder(imaging, FormatId::Gif, state);
    if (!gif)
        return std::nullopt;
    const int count = gif->count();
    if (count > 0)
        state.SubIndex = WrapFrame(state.SubIndex, count);
    if (count >= 2) {
        std::optional<DecodedFrame> frame = gif->Decode(state.SubIndex);
        if (frame) {
            state.Frame = frame->info;
            depth = frame->depth;
            record.SourceDepth = depth;
            return ShownAnimationFrame(imaging, frame, state);
        }
    }
    // A still, or a frame that would not decode: the codec layer decodes the file, the frame's
    // facts (its depth) stay.
    const std::optional<FrameFacts> facts = gif->Facts(state.SubIndex);
    if (facts) {
        state.Frame = facts->info;
        depth = facts->depth;
        record.SourceDepth = depth;
    }
    return std::nullopt;
}

std::optional<Bitmap> PngRoute(const Imaging& imaging, const std::string& path8, PictureState& state,
                               PictureRecord& record, int& depth)
{
    if (!EnsureFileBytes(path8, state))
        return std::nullopt;
    Decoder* png = HeldDecoder(imaging, FormatId::Png, state);
    if (!png)
        return std::nullopt;
    if (const int count = png->count(); count > 0)
        state.SubIndex = WrapFrame(state.SubIndex, count);
    const std::optional<FrameFacts> facts = png->Facts(state.SubIndex);
    if (!facts)
        return std::nullopt;
    state.Frame = facts->info;
    state.Frame.background = 0;
    state.HasAlpha = 0;
    depth = facts->depth;
    record.SourceDepth = depth;
    if (!facts->animated)
        return std::nullopt;
    std::optional<DecodedFrame> frame = png->Decode(state.SubIndex);
    return ShownAnimationFrame(imaging, frame, state);
}

// A frame the codec layer decoded whole: premultiplied when its alpha is in use, and its depth is
// 32 or 24 bits by that.
std::optional<Bitmap> TakeDecodedFrame(const Imaging& imaging, std::optional<DecodedFrame> frame,
                                       PictureState& state, PictureRecord& record, int& depth)
{
    if (!frame || frame->bitmap.empty())
        return std::nullopt;
    ShowFrame(imaging.colours, frame->bitmap);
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
    Decoder* webp = HeldDecoder(imaging, FormatId::WebP, state);
    const int count = webp ? webp->count() : 0;
    if (count < 1)
        return std::nullopt;
    state.SubIndex = WrapFrame(state.SubIndex, count);
    return TakeDecodedFrame(imaging, webp->Decode(state.SubIndex), state, record, depth);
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
    Decoder* frames = Held(state, FormatId::Avif);
    if (!frames)
        frames = Held(state, FormatId::Jxl);
    if (!frames && !PassesCodecGate(extension, settings.WICExt))
        return std::nullopt;
    if (!frames) {
        // The first of AVIF and JPEG XL to take the bytes; a still is the codec layer's.
        for (const DecoderEntry& entry : imaging.decoders) {
            if ((entry.format != FormatId::Avif && entry.format != FormatId::Jxl) || !entry.create ||
                !entry.sniff || !entry.sniff(FileSpan(state)))
                continue;
            std::unique_ptr<Decoder> opened = entry.create(state.FileBytes);
            if (opened && opened->count() >= 2)
                frames = Hold(state, entry.format, std::move(opened));
            break;
        }
    }
    if (!frames)
        return std::nullopt;
    state.SubIndex = WrapFrame(state.SubIndex, frames->count());
    return TakeDecodedFrame(imaging, frames->Decode(state.SubIndex), state, record, depth);
}

// Icons and multi-page TIFFs: the decoder's sub-items, of which `SubIndex` is decoded once it is
// wrapped.
std::optional<Bitmap> SubItemRoute(const Imaging& imaging, Decoder& decoder, bool alphaAlways,
                                   PictureState& state, PictureRecord& record, int& depth)
{
    const int count = decoder.count();
    if (count < 1)
        return std::nullopt;
    state.SubIndex = WrapFrame(state.SubIndex, count);
    state.LastSubIndex = count == 1 ? -1 : count - 1;
    std::optional<DecodedFrame> item = decoder.Decode(state.SubIndex);
    if (!item)
        return std::nullopt;
    Bitmap& bitmap = item->bitmap;
    ShowFrame(imaging.colours, bitmap);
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
    Decoder* icon = HeldDecoder(imaging, FormatId::Ico, state);
    if (!icon)
        return std::nullopt;
    return SubItemRoute(imaging, *icon, true, state, record, depth);
}

// A TIFF of several pages steps through them as an icon through its images. A one-page file is
// left to the codec layer, which may have read it ahead: the pages are counted from the path,
// reading the directory chain only, before the file is read whole.
std::optional<Bitmap> TiffRoute(const Imaging& imaging, const std::string& path8, PictureState& state,
                                PictureRecord& record, int& depth)
{
    Decoder* pages = Held(state, FormatId::Tiff);
    if (!pages) {
        const DecoderEntry* entry = EntryFor(imaging.decoders, FormatId::Tiff);
        if (!entry || !entry->createFile || !entry->create)
            return std::nullopt;
        const std::unique_ptr<Decoder> counted = entry->createFile(path8);
        if (!counted || counted->count() < 2 || !EnsureFileBytes(path8, state))
            return std::nullopt;
        pages = Hold(state, FormatId::Tiff, entry->create(state.FileBytes));
        if (!pages)
            return std::nullopt;
    }
    return SubItemRoute(imaging, *pages, false, state, record, depth);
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

void ApplyExifOrientation(const std::string& path, ViewerSettings& settings, const SharedBytes& fileBytes)
{
    TurnView(ReadViewOrientation(path, settings, fileBytes), settings);
}

void ApplyOrientation(uint32_t exifOrientation, std::optional<Bitmap>& bitmap, PictureRecord& record,
                      PictureState& state, ViewerSettings& settings)
{
    TurnView(exifOrientation, settings);
    if (bitmap && !TurnUpright(*bitmap, record, state.Frame)) {
        bitmap.reset();
        record.width = kPictureUnsupported;
    }
}

bool ReadAsSeveralPictures(const std::string& path8)
{
    // Sequence brands and JPEG XL's basic info sit at the start of their files.
    constexpr size_t kSequenceHead = 64 * 1024;
    const Format* format = FormatOfExtension(LowerExtensionOf(WidePath(path8)));
    switch (format ? format->several : SeveralPictures::Never) {
    case SeveralPictures::PageCount:
        return TiffPageCount(path8) >= 2;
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
    const uint32_t exif = ReadViewOrientation(path8, settings, state.FileBytes);
    std::optional<Bitmap> bitmap =
        DecodePicture(imaging, path, path8, extension8, state, record, settings, direction);
    ApplyOrientation(exif, bitmap, record, state, settings);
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
        record.SourceDepth = BmpSourceDepth(path8);
        break;
    case SourceDepth::Tiff:
        record.SourceDepth = state.LastSubIndex >= 0 ? depth : TiffSourceDepth(path8);
        break;
    case SourceDepth::Jpeg:
        record.SourceDepth = 24;
        break;
    }
    return bitmap;
}

} // namespace lumo
