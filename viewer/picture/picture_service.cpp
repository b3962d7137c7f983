/*
 * Joins the window's port to the read-ahead and to whichever decode port reads now. A step to a
 * file goes through Request, which refreshes budget, shown size and policy before the loader gets
 * its paths. What the policy lets the read-ahead read comes from the cache; another file may go to
 * the opener instead. OpenLater and StepSubItemLater answer true while the picture is still to
 * come, and PictureDecoded tells when either route has it.
 */
#include "viewer/picture/picture_service.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace lumo {

PictureService::PictureService(worker::PoolConfig config, int timeoutSeconds)
    : PictureService(nullptr, std::make_unique<worker::WorkerPool>(std::move(config)), timeoutSeconds)
{
}

// Needs at least one of the two: `port_` prefers the workers, and the members declared after it
// are built from `*port_`, so it may not be null.
PictureService::PictureService(std::unique_ptr<DecodePort> inProcess,
                               std::unique_ptr<worker::WorkerPool> workers, int timeoutSeconds)
    : inProcess_(std::move(inProcess)), workers_(std::move(workers)),
      workerPort_(workers_ ? std::make_unique<WorkerDecode>(*workers_, timeoutSeconds) : nullptr),
      port_(workerPort_ ? static_cast<DecodePort*>(workerPort_.get()) : inProcess_.get())
{
    loader_.SetScale([this](const Bitmap& picture) { return scaler_.ScaleAhead(picture); });
}

void PictureService::LoadPlugins(const std::string& programFolder, const std::string& iniPath,
                                 const std::string& userFolder)
{
    // The read-ahead drops its plug-in callbacks before the port touches the plug-ins; with none
    // loaded afterwards, they stay empty.
    loader_.SetPlugins({}, {});
    policy_.ForgetPluginExtensions();
    port_->LoadPlugins(programFolder, iniPath, userFolder);
    if (!port_->HasPlugins()) {
        return;
    }
    loader_.SetPlugins(policy_.PluginRead(), policy_.CodecsRead());
}

void PictureService::UnloadPlugins()
{
    loader_.SetPlugins({}, {});
    policy_.ForgetPluginExtensions();
    port_->UnloadPlugins();
}

void PictureService::UseWorkers(worker::PoolConfig config, int timeoutSeconds)
{
    // A service that already has workers keeps them, and the new config and timeout are ignored.
    if (workers_) {
        return;
    }
    workers_ = std::make_unique<worker::WorkerPool>(std::move(config));
    // Colours configured earlier went to the previous port, so the stored values are passed on to
    // the new pool.
    workers_->SetColours(coloursEnabled_, displayProfile_);
    workerPort_ = std::make_unique<WorkerDecode>(*workers_, timeoutSeconds);
    port_ = workerPort_.get();
    // Each of these keeps its own port, so all four must be switched along with `port_`.
    loader_.SetPort(*workerPort_);
    opener_.SetPort(*workerPort_);
    current_.SetPort(*workerPort_);
    policy_.SetPort(*workerPort_);
}

void PictureService::ConfigureColours(bool enabled, const std::vector<uint8_t>& displayProfile)
{
    coloursEnabled_ = enabled;
    displayProfile_ = displayProfile;
    port_->ConfigureColours(enabled, displayProfile);
}

size_t PictureService::CacheBudgetBytes(int cacheMegabytes, Size screen)
{
    // An explicit size is taken as megabytes, negative ones as 0: 64 gives 67,108,864 bytes.
    if (cacheMegabytes != kCacheForTheScreen)
        return static_cast<size_t>(std::max(0, cacheMegabytes)) << 20;
    constexpr double kFullHd = 1920.0 * 1080.0;
    // A 3840 x 2160 screen counts as 4 full HD screens and gets four times the default; smaller or
    // unknown ones count as 1.
    const double screens = std::max(1.0, static_cast<double>(screen.width) * screen.height / kFullHd);
    return static_cast<size_t>(kDefaultCacheMegabytes * screens) << 20;
}

void PictureService::Request(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                             const ViewerSettings& settings, bool decodeCurrent)
{
    cache_.SetBudget(CacheBudgetBytes(settings.CacheMegabytes, screen_));
    std::optional<ShownSizeRule> shown;
    if (screen_.width > 0 && screen_.height > 0) {
        shown = ShownSizeRuleOf(screen_, settings);
    }
    loader_.SetReadSettings(shown, settings, viewSize_.Get());
    policy_.Follow(settings);
    std::vector<std::string> ahead;
    for (const std::u16string& path : neighbours) {
        if (policy_.ReadAheadMay(path, settings)) {
            ahead.push_back(NativePath(path));
        }
    }
    loader_.Request(current.empty() ? std::string() : NativePath(current), std::move(ahead), decodeCurrent);
    // An open of another file is no longer wanted.
    opener_.KeepOnly(current);
}

void PictureService::ReadAhead(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                               const ViewerSettings& settings)
{
    Request(current, neighbours, settings, false);
}

bool PictureService::OpenLater(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                               const ViewerSettings& settings, int direction)
{
    if (!announced_) {
        Request(current, neighbours, settings, false);
        return false;
    }
    if (policy_.ReadAheadMay(current, settings)) {
        // Asked before Request, so a picture already kept is neither decoded again nor waited for.
        const bool later = !cache_.Ready(NativePath(current));
        Request(current, neighbours, settings, later);
        return later;
    }
    // Comes before Start, because Request makes the opener drop opens of other files.
    Request(current, neighbours, settings, false);
    if (!port_->OpensOffThread()) {
        return false;
    }
    // The read-ahead does not read it: it is opened off this thread all the same, as the window
    // will open it (from its first picture).
    OpenAsk ask = OpenAskNow();
    ask.entry = current;
    ask.direction = direction;
    ask.settings = settings;
    opener_.Start(ask);
    // An open that has already finished needs no waiting.
    return !opener_.Done(current);
}

bool PictureService::StepSubItemLater(int direction, const ViewerSettings& settings)
{
    if (!announced_ || !port_->OpensOffThread()) {
        return false;
    }
    const std::optional<OpenAsk> ask = current_.SubItemAsk(OpenAskNow(), direction, settings);
    if (!ask) {
        return false;
    }
    opener_.Start(*ask);
    return !opener_.Done(ask->entry);
}

bool PictureService::PictureDecoded(const std::u16string& path) const
{
    // The cache goes by native paths, the opener by the window's own.
    return cache_.Ready(NativePath(path)) || opener_.Done(path);
}

} // namespace lumo
