#include "viewer/picture/picture_service.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace lumo {

PictureService::PictureService() : PictureService(DecoderEntries()) {}

PictureService::PictureService(std::span<const DecoderEntry> decoders) : decoders_(decoders)
{
    loader_.SetScale([this](const Bitmap& picture) { return scaler_.ScaleAhead(picture); });
}

void PictureService::LoadPlugins(const std::string& programFolder, const std::string& iniPath,
                                 const std::string& userFolder)
{
    loader_.SetPlugins({}, {});
    policy_.ForgetPluginExtensions();
    session_.LoadPlugins(programFolder, iniPath, userFolder);
    if (session_.plugins().empty()) {
        return;
    }
    loader_.SetPlugins(policy_.PluginRead(), policy_.CodecsRead());
}

void PictureService::UnloadPlugins()
{
    loader_.SetPlugins({}, {});
    policy_.ForgetPluginExtensions();
    session_.UnloadPlugins();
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
    cache_.SetBudget(CacheBudgetBytes(settings.CacheMegabytes, screen_));
    ShownSize shown;
    if (screen_.width > 0 && screen_.height > 0) {
        // The turn is not known before the file is read (Exif), so the size must cover either.
        shown = [settings, screen = screen_](int width, int height) {
            const Size upright = ComputeDisplaySize(width, height, screen.width, screen.height, settings);
            const Size turned = ComputeDisplaySize(height, width, screen.width, screen.height, settings);
            return Size{std::max(upright.width, turned.height), std::max(upright.height, turned.width)};
        };
    }
    loader_.SetShownSize(std::move(shown));
    policy_.Follow(settings);
    std::vector<std::string> ahead;
    for (const std::u16string& path : neighbours) {
        if (policy_.ReadAheadMay(path, settings)) {
            ahead.push_back(NativePath(path));
        }
    }
    loader_.Request(current.empty() ? std::string() : NativePath(current), std::move(ahead), decodeCurrent);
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
        announced_ && policy_.ReadAheadMay(current, settings) && !cache_.Ready(NativePath(current));
    Request(current, neighbours, settings, later);
    return later;
}

bool PictureService::PictureDecoded(const std::u16string& path) const
{
    return cache_.Ready(NativePath(path));
}

} // namespace lumo
