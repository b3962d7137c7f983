// The one place that knows the loader's signature: the request becomes its arguments and its
// results become the answer.
#include "viewer/worker/decode_service.h"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/format_table.h"
#include "viewer/imaging/loader.h"
#include "viewer/imaging/shown_decode.h"
#include "viewer/worker/animation_facts.h"
#include "viewer/worker/shared_pixels.h"
#include "viewer/worker/whole_picture.h"

namespace lumo::worker {
namespace {

// What the host services lend plug-ins during the request being served.
std::mutex activeClientMutex;
std::optional<Size> activeClient;

bool ActiveClientSize(int* width, int* height)
{
    const std::lock_guard hold(activeClientMutex);
    if (!activeClient)
        return false;
    *width = activeClient->width;
    *height = activeClient->height;
    return true;
}

// Outside a request's capture the text has nowhere to go.
void DropClipboardText(const char16_t*, size_t) {}

// Which file a request names, as it is now: the same path rewritten is another file.
std::string FileIdentity(const std::string& path, int fileFd)
{
    struct stat st {};
    if ((fileFd >= 0 ? ::fstat(fileFd, &st) : ::stat(path.c_str(), &st)) != 0)
        return path;
    std::string identity = path;
    for (auto n :
         {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), uint64_t(st.st_mtim.tv_sec),
          uint64_t(st.st_mtim.tv_nsec), uint64_t(st.st_ctim.tv_sec), uint64_t(st.st_ctim.tv_nsec)})
        identity += ':' + std::to_string(n);
    return identity;
}

// The one picture a read-ahead decoded, for the loader to take instead of decoding the file.
class DecodedHere : public PicturesAhead {
  public:
    explicit DecodedHere(std::optional<Bitmap> bitmap) : bitmap_(std::move(bitmap)) {}
    std::optional<Bitmap> TakeDecoded(const std::string&) const override
    {
        // An empty picture tells the loader the file came to nothing.
        return bitmap_ ? std::exchange(bitmap_, std::nullopt) : std::optional<Bitmap>(Bitmap{});
    }
    std::optional<PluginPicture> TakePluginPicture(const std::string&, size_t) const override
    {
        return std::nullopt;
    }
    std::optional<PluginOffer> TakePluginOffer(const std::string&) const override { return std::nullopt; }

  private:
    mutable std::optional<Bitmap> bitmap_;
};

#ifdef LUMO_WORKER_TEST_HOOKS
// Stands for a decoder library that crashes on a file, or never returns: only test builds have it.
void MisbehaveWhenAsked(const std::string& path)
{
    auto named = [&](const char* variable) {
        const char* name = std::getenv(variable);
        return name != nullptr && name[0] != '\0' && path.ends_with(name);
    };
    if (named("LUMO_WORKER_CRASH_ON"))
        std::raise(SIGSEGV);
    while (named("LUMO_WORKER_HANG_ON"))
        std::this_thread::sleep_for(std::chrono::hours(1));
}
#endif

} // namespace

struct DecodeService::State {
    // Before the loads that convert with it.
    ColourManagement colours;
    PluginList plugins;
    const PluginList noPlugins{};
    std::optional<TempFolder> temp;
    // Kept between requests for the same file: a frame step reuses the bytes and the index.
    PictureState picture;
    std::string pictureOf; // FileIdentity
};

DecodeService::DecodeService(const StartMessage& start) : state_(std::make_unique<State>())
{
    static const HostServices services{&DropClipboardText, &ActiveClientSize};
    RegisterHostServices(&services);
    if (!start.tempFolder.empty())
        state_->temp = TempFolder::CreateAt(start.tempFolder);
    LoadPlugins(state_->plugins, start.pluginFolder, start.iniPath, start.userPluginFolder);
}

DecodeService::~DecodeService()
{
    RegisterHostServices(nullptr);
}

std::vector<std::u16string> DecodeService::PluginFilters() const
{
    std::vector<std::u16string> filters;
    for (size_t i = 0; i < state_->plugins.size(); ++i)
        filters.push_back(PluginFilterText(state_->plugins[i]));
    return filters;
}

void DecodeService::ConfigureColours(bool enabled, std::span<const uint8_t> displayProfile)
{
    state_->colours.Configure(enabled, displayProfile);
}

DecodeAnswer DecodeService::Decode(const DecodeRequest& request, int fileFd, const std::atomic<bool>& cancel,
                                   UniqueFd& pixels)
{
    DecodeAnswer answer;
    answer.id = request.id;
    answer.status = Status::Cancelled;
    if (cancel)
        return answer;
#ifdef LUMO_WORKER_TEST_HOOKS
    MisbehaveWhenAsked(request.path);
#endif
    answer.status = Status::NoPicture;
    {
        const std::lock_guard hold(activeClientMutex);
        activeClient = request.activeClient;
    }
    std::optional<Bitmap> bitmap;
    switch (request.purpose) {
    case Purpose::Show:
        bitmap = Show(request, fileFd, answer);
        break;
    case Purpose::ReadAhead:
        bitmap = ReadAhead(request, cancel, answer);
        break;
    case Purpose::Whole:
        bitmap = UprightWhole(DecoderEntries(), &state_->colours, request.path, &cancel);
        if (bitmap)
            FillRecord(answer.record, *bitmap);
        break;
    }
    if (cancel) {
        answer.status = Status::Cancelled;
        return answer;
    }
    if (answer.status == Status::Several || answer.status == Status::PassedOver)
        return answer;
    if (bitmap && !bitmap->empty()) {
        PixelsMeta meta;
        pixels = SealPixels(*bitmap, meta);
        if (pixels) {
            answer.status = Status::Decoded;
            answer.pixels = meta;
        } else {
            answer.record.width = kPictureUnsupported;
        }
    } else if (request.purpose != Purpose::Show) {
        answer.record.width = kPictureUnsupported;
        answer.pluginModule.reset();
    }
    return answer;
}

std::optional<Bitmap> DecodeService::Show(const DecodeRequest& request, int fileFd, DecodeAnswer& answer)
{
    if (const std::string identity = FileIdentity(request.path, fileFd); state_->pictureOf != identity) {
        state_->picture = PictureState{};
        state_->pictureOf = identity;
    }
    PictureState& state = state_->picture;
    state.SubIndex = request.subIndex;
    ViewerSettings settings;
    CopyLoaderFields(request.settings, settings);
    // The loader reads the file by its name (the folder is in this worker's Landlock rules); the
    // descriptor handed over tells which file that is, and is there for a loader that takes one.
    const OfferMadeAhead offered(request.path, request.pluginsFrom);
    const Imaging imaging{state_->plugins, state_->temp ? &*state_->temp : nullptr, &offered,
                          &state_->colours, ShownSizeOf(request.shown)};
    const HostClipboardCapture capture;
    std::optional<Bitmap> bitmap =
        LoadPicture(imaging, answer.record, request.entry, settings, state, request.direction);
    answer.clipboard = capture.text();
    Describe(request, settings, state, answer);
    return bitmap;
}

void DecodeService::Describe(const DecodeRequest& request, const ViewerSettings& settings,
                             const PictureState& state, DecodeAnswer& answer) const
{
    answer.subIndex = state.SubIndex;
    answer.lastSubIndex = state.LastSubIndex;
    answer.hasAlpha = state.HasAlpha;
    answer.frame = state.Frame;
    answer.memberName = state.MemberName;
    if (settings.Rotation != request.settings.Rotation || settings.Mirror != request.settings.Mirror ||
        request.settings.Exif)
        answer.turn = Turn{settings.Rotation, settings.Mirror};
    if (state.FileBytes)
        answer.animation = ReadAnimationFacts(*state.FileBytes, state.SubIndex);
    ViewerSettings exif;
    exif.Exif = true;
    ApplyExifOrientation(request.path, exif, state.FileBytes);
    answer.exifTurn = Turn{exif.Rotation, exif.Mirror};
}

std::optional<Bitmap> DecodeService::ReadAhead(const DecodeRequest& request, const std::atomic<bool>& cancel,
                                               DecodeAnswer& answer)
{
    // Offered to the plug-ins in the order the loader offers it; what one puts on the clipboard
    // goes with its picture, for when that is shown.
    ViewerSettings settings;
    CopyLoaderFields(request.settings, settings);
    PictureState state;
    std::optional<PluginOffer> offered;
    if (!state_->plugins.empty()) {
        const HostClipboardCapture capture;
        PluginReading reading =
            ReadPluginPicture(state_->plugins, request.path, settings.CheckExt_SPI, &state_->colours);
        offered = reading.stopped;
        if (std::optional<PluginPicture>& picture = reading.picture) {
            answer.record = picture->facts.record;
            answer.pluginModule = static_cast<uint32_t>(picture->facts.module);
            answer.clipboard = capture.text();
            // As the loader shows a plug-in's picture: its turn set as for any file first.
            ApplyExifOrientation(request.path, settings, nullptr);
            state.HasAlpha = picture->facts.hasAlpha;
            state.Frame = picture->facts.frame;
            Describe(request, settings, state, answer);
            return std::move(picture->bitmap);
        }
    }
    // Pages and frames are the window's to read, through their own routes; its open goes on from
    // where the offer to the plug-ins stopped.
    if (!ReadAheadMayDecode(LowerExtensionOf(WidePath(request.path)), request.settings.WICExt)) {
        answer.status = Status::PassedOver;
        answer.pluginOffer = offered;
        return std::nullopt;
    }
    if (ReadAsSeveralPictures(request.path)) {
        answer.status = Status::Several;
        answer.pluginOffer = offered;
        return std::nullopt;
    }
    // Decoded here, where a cancel can cut it short, then handed to the loader's own way without
    // the plug-ins (which said no above): the picture comes as the open would make it
    // (premultiplied, with its record and turn).
    const DecodedHere decoded(
        DecodeShownFile(DecoderEntries(), &state_->colours, request.path,
                        DecodeOptions{.shown = ShownSizeOf(request.shown), .cancel = &cancel}));
    if (cancel)
        return std::nullopt;
    const Imaging imaging{state_->noPlugins, nullptr, &decoded, &state_->colours, {}};
    std::optional<Bitmap> bitmap = LoadPicture(imaging, answer.record, request.entry, settings, state, 1);
    Describe(request, settings, state, answer);
    return bitmap;
}

} // namespace lumo::worker
