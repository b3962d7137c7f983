#include "viewer/picture/picture_service.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "viewer/imaging/format_table.h"
#include "viewer/picture/frame_source.h"

namespace lumo {

PictureService::PictureService() : PictureService(static_cast<const CodecPort*>(nullptr)) {}

PictureService::PictureService(const CodecPort& codecs) : PictureService(&codecs) {}

PictureService::PictureService(const CodecPort* codecs)
    : codecs_(codecs ? *codecs : *displayCodecs_), preloader_(codecs_), ahead_(preloader_)
{
    preloader_.SetScale([this](const Bitmap& picture) -> std::optional<ScaledBlock> {
        std::unique_lock lock(viewMutex_);
        if (!view_) {
            return std::nullopt;
        }
        const View view = *view_;
        lock.unlock();
        // Pixels with alpha in use are premultiplied on their way to the window.
        if (AnalyseAlpha(picture) != 0) {
            return std::nullopt;
        }
        return ScaleForView(picture, 0, view.settings, view.fullClient, view.bars);
    });
}

void PictureService::SetView(const ViewerSettings& settings, Size fullClient, ScrollBarMetrics bars)
{
    View view{settings, fullClient, bars};
    // The next picture's turn is not known before its file is read; one shown turned is scaled
    // when it is painted.
    view.settings.Rotation = 0;
    view.settings.Mirror = false;
    const std::lock_guard lock(viewMutex_);
    view_ = std::move(view);
}

std::optional<ScaledBlock> PictureService::TakeScaledBlock()
{
    // Pixels put on a larger canvas since (an animation's first frame) are no longer those scaled.
    if (!scaled_ || !display_ || &display_->bitmap() != picture() ||
        std::as_const(*picture_).data() != scaledFrom_) {
        return std::nullopt;
    }
    return std::exchange(scaled_, std::nullopt);
}

void PictureService::LoadPlugins(const std::string& programFolder, const std::string& iniPath,
                                 const std::string& userFolder)
{
    preloader_.SetPlugins({}, {});
    pluginExtensions_.clear();
    lumo::LoadPlugins(plugins_, programFolder, iniPath, userFolder);
    if (plugins_.empty()) {
        return;
    }
    preloader_.SetPlugins(
        [this](const std::string& path) {
            std::unique_lock lock(readPolicyMutex_);
            const bool checkExtensions = checkPluginExtensions_;
            lock.unlock();
            // The plug-in's clipboard text is for when its picture is shown, not now.
            const HostClipboardCapture capture;
            std::optional<PluginPicture> picture =
                ReadPluginPicture(plugins_, path, checkExtensions, &colours_);
            if (picture) {
                picture->facts.clipboard = capture.text();
            }
            return picture;
        },
        [this](const std::string& path) {
            const std::string extension = LowerExtensionOf(WidePath(path));
            const std::lock_guard lock(readPolicyMutex_);
            return ReadAheadMayDecode(extension, wicExtensions_);
        });
}

void PictureService::UnloadPlugins()
{
    preloader_.SetPlugins({}, {});
    pluginExtensions_.clear();
    lumo::UnloadPlugins(plugins_);
}

void PictureService::CreateTempFolder(const std::string& at)
{
    temp_ = at.empty() ? TempFolder::Create() : TempFolder::CreateAt(at);
}

void PictureService::RemoveTempFolder()
{
    if (temp_) {
        temp_->RemoveIfEmpty();
    }
    temp_.reset();
}

bool PictureService::PluginsMayTake(const std::string& extension, const ViewerSettings& settings) const
{
    if (plugins_.empty()) {
        return false;
    }
    if (!settings.CheckExt_SPI) {
        return true;
    }
    // A module's filters do not change while it is loaded; asking again for every step could wait
    // for that module's call on the read-ahead thread.
    const auto [known, added] = pluginExtensions_.try_emplace(extension, false);
    if (added) {
        for (size_t i = 0; i < plugins_.size() && !known->second; ++i) {
            known->second = PluginAcceptsExtension(extension, plugins_[i]);
        }
    }
    return known->second;
}

bool PictureService::ReadAheadMay(const std::u16string& path, const ViewerSettings& settings) const
{
    const std::string extension = LowerExtensionOf(path);
    return ReadAheadMayDecode(extension, settings.WICExt) || PluginsMayTake(extension, settings);
}

size_t PictureService::CacheBudgetBytes(int cacheMegabytes, Size screen)
{
    if (cacheMegabytes != kCacheForTheScreen)
        return static_cast<size_t>(std::max(0, cacheMegabytes)) << 20;
    constexpr double kFullHd = 1920.0 * 1080.0;
    const double screens = std::max(1.0, static_cast<double>(screen.width) * screen.height / kFullHd);
    return static_cast<size_t>(kDefaultCacheMegabytes * screens) << 20;
}

void PictureService::Request(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                             const ViewerSettings& settings, bool decodeCurrent)
{
    preloader_.SetBudget(CacheBudgetBytes(settings.CacheMegabytes, screen_));
    ShownSize shown;
    if (screen_.width > 0 && screen_.height > 0) {
        // The turn is not known before the file is read (Exif), so the size must cover either.
        shown = [settings, screen = screen_](int width, int height) {
            const Size upright = ComputeDisplaySize(width, height, screen.width, screen.height, settings);
            const Size turned = ComputeDisplaySize(height, width, screen.width, screen.height, settings);
            return Size{std::max(upright.width, turned.height), std::max(upright.height, turned.width)};
        };
    }
    preloader_.SetShownSize(std::move(shown));
    {
        const std::lock_guard lock(readPolicyMutex_);
        checkPluginExtensions_ = settings.CheckExt_SPI;
        wicExtensions_ = settings.WICExt;
    }
    std::vector<std::string> ahead;
    for (const std::u16string& path : neighbours) {
        if (ReadAheadMay(path, settings)) {
            ahead.push_back(NativePath(path));
        }
    }
    preloader_.Request(current.empty() ? std::string() : NativePath(current), std::move(ahead),
                       decodeCurrent);
}

void PictureService::ReadAhead(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                               const ViewerSettings& settings)
{
    Request(current, neighbours, settings, false);
}

bool PictureService::OpenLater(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                               const ViewerSettings& settings)
{
    const bool later =
        announced_ && ReadAheadMay(current, settings) && !preloader_.Ready(NativePath(current));
    Request(current, neighbours, settings, later);
    return later;
}

bool PictureService::PictureDecoded(const std::u16string& path) const
{
    return preloader_.Ready(NativePath(path));
}

bool PictureService::Decode(ViewerSettings& settings, int direction, PictureRecord& record)
{
    scaled_.reset();
    picture_ = lumo::LoadPicture(imaging(), record, path_, settings, state_, direction);
    return picture_.has_value();
}

bool PictureService::LoadPicture(const std::u16string& path, ViewerSettings& settings, int direction,
                                 PictureRecord& record)
{
    path_ = path;
    display_.reset();
    animation_.Reset();
    const bool decoded = Decode(settings, direction, record);
    if (decoded) {
        scaledFrom_ = std::as_const(*picture_).data();
        scaled_ = preloader_.TakeScaled(NativePath(path_), scaledFrom_);
    }
    reducedFrom_.reset();
    if (decoded && picture_->reduced()) {
        reducedFrom_ = Preloader::StampOf(NativePath(path_));
        preloader_.WantWhole(NativePath(path_), size_t{4} * static_cast<size_t>(picture_->fullWidth()) *
                                                    static_cast<size_t>(picture_->fullHeight()));
    }
    return decoded;
}

bool PictureService::NeedsWholeFor(Size shown) const
{
    return display_ && display_->bitmap().reduced() &&
           (shown.width > display_->bitmap().width() || shown.height > display_->bitmap().height());
}

WholePicture PictureService::UseWholePicture()
{
    if (!picture_ || !picture_->reduced()) {
        return WholePicture::Ready;
    }
    const std::string path = NativePath(path_);
    std::optional<Bitmap> whole = preloader_.TakeWhole(path);
    if (!whole) {
        whole = codecs_.DecodeFile(path);
    }
    // Read after the decode, so a file rewritten while it was read counts as changed. A changed
    // file keeps the picture the texts describe, and nothing passes its pixels off as the file's.
    const std::optional<Preloader::Stamp> now = Preloader::StampOf(path);
    if (!now) {
        return WholePicture::FileGone;
    }
    if (!whole || now != reducedFrom_ || whole->width() != picture_->fullWidth() ||
        whole->height() != picture_->fullHeight()) {
        return WholePicture::FileChanged;
    }
    const bool shown = display_.has_value();
    display_.reset();
    scaled_.reset();
    picture_ = std::move(whole);
    if (shown) {
        RebuildDisplay(displaySettings_);
    }
    return WholePicture::Ready;
}

void PictureService::ReleasePicture()
{
    animation_.Reset();
    picture_.reset();
    reducedFrom_.reset();
    display_.reset();
    scaled_.reset();
    state_.FileBytes.reset();
}

void PictureService::RebuildDisplay(const ViewerSettings& settings)
{
    display_.reset();
    displaySettings_ = settings;
    display_ = BuildDisplayBitmap(picture(), settings);
}

void PictureService::ResetSubItems()
{
    state_.SubIndex = 0;
    state_.MemberName.clear();
}

SubItemStep PictureService::StepSubItem(int direction, bool fromTimer, ViewerSettings& settings,
                                        PictureRecord& record)
{
    if (path_.empty()) {
        return {};
    }
    const AnimationFormat format = AnimationFormatOf(path_);
    if (settings.Anime && format != AnimationFormat::None) {
        // Frames of an animated file; a file that is not animated has none to step through.
        if (!picture_) {
            return {false, false};
        }
        PictureRecord frameRecord;
        LoaderFrameSource frames(imaging(), state_, path_, settings, frameRecord);
        const FrameStep step =
            direction > 0 ? animation_.StepForward(fromTimer, frames, state_.SubIndex, *picture_, settings)
                          : animation_.StepBack(frames, state_.SubIndex, *picture_);
        if (step.changed) {
            const int depth = record.SourceDepth;
            FillRecord(record, *picture_);
            record.SourceDepth = frameRecord.SourceDepth > 0 ? frameRecord.SourceDepth : depth;
            display_.reset();
        }
        return {step.resetScroll, step.resetScroll || step.stopped};
    }
    // Members and frames keep the file's bytes; only the picture goes.
    state_.SubIndex += direction;
    picture_.reset();
    display_.reset();
    Decode(settings, direction, record);
    return {};
}

void PictureService::ApplyExif(const std::u16string& path, ViewerSettings& settings)
{
    ApplyExifOrientation(codecs_, NativePath(path), settings, state_.FileBytes);
}

void PictureService::PrepareAnimation(const ViewerSettings& settings)
{
    animation_.Reset();
    if (!picture_ || !state_.FileBytes) {
        return;
    }
    const uint8_t* pixels = std::as_const(*picture_).data();
    animation_.Prepare(AnimationFormatOf(path_), *state_.FileBytes, state_.SubIndex, state_.Frame, *picture_,
                       settings);
    // The first frame may have been put on a larger canvas after its display was built.
    if (display_ && std::as_const(*picture_).data() != pixels) {
        RebuildDisplay(settings);
    }
}

} // namespace lumo
