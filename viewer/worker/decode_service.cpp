// The one place that knows the loader's signature: the request becomes its arguments and its
// results become the answer.
#include "viewer/worker/decode_service.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/platform.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/loader.h"
#include "viewer/worker/shared_pixels.h"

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

#ifdef LUMO_WORKER_TEST_HOOKS
// Stands for a decoder library that crashes on a file: only test builds have it.
void CrashWhenAsked(const std::string& path)
{
    const char* name = std::getenv("LUMO_WORKER_CRASH_ON");
    if (name != nullptr && name[0] != '\0' && path.ends_with(name))
        std::raise(SIGSEGV);
}
#endif

} // namespace

struct DecodeService::State {
    // Before the loads that convert with it.
    ColourManagement colours;
    PluginList plugins;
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
    CrashWhenAsked(request.path);
#endif
    {
        const std::lock_guard hold(activeClientMutex);
        activeClient = request.activeClient;
    }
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
    const Imaging imaging{state_->plugins, state_->temp ? &*state_->temp : nullptr, nullptr,
                          &state_->colours};
    const HostClipboardCapture capture;
    std::optional<Bitmap> bitmap =
        LoadPicture(imaging, answer.record, request.entry, settings, state, request.direction);
    answer.clipboard = capture.text();
    answer.subIndex = state.SubIndex;
    answer.lastSubIndex = state.LastSubIndex;
    answer.hasAlpha = state.HasAlpha;
    answer.frame = state.Frame;
    answer.memberName = state.MemberName;
    if (settings.Rotation != request.settings.Rotation || settings.Mirror != request.settings.Mirror ||
        request.settings.Exif)
        answer.turn = Turn{settings.Rotation, settings.Mirror};
    if (cancel)
        return answer;
    answer.status = Status::NoPicture;
    if (bitmap && !bitmap->empty()) {
        PixelsMeta meta;
        pixels = SealPixels(*bitmap, meta);
        if (pixels) {
            answer.status = Status::Decoded;
            answer.pixels = meta;
        } else {
            answer.record.width = kPictureUnsupported;
        }
    }
    return answer;
}

} // namespace lumo::worker
