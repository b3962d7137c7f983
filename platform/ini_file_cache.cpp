#include "platform/ini_file_cache.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/file_read.h"

namespace lumo {
namespace {

// A change made after the bytes were read would show in the stamp, since it falls into a later
// tick than the stamp's own times.
bool Settled(const FileStamp& stamp, int64_t readAtNs)
{
    constexpr int64_t kSecond = 1'000'000'000;
    const bool wholeSeconds = stamp.modifiedNs % kSecond == 0 && stamp.changedNs % kSecond == 0;
    const int64_t settle = wholeSeconds ? IniFileCache::kWholeSecondsSettleNs : IniFileCache::kFineSettleNs;
    return std::max(stamp.modifiedNs, stamp.changedNs) + settle <= readAtNs;
}

} // namespace

int64_t IniFileCache::WallClockNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

IniFileCache::IniFileCache(StatFunction stat, ClockFunction now) : stat_(stat), now_(now) {}

std::shared_ptr<const ParsedIni> IniFileCache::Get(const std::string& path)
{
    // Taken before the file is looked at, so a change made while it is read counts as later.
    const int64_t now = now_();
    struct stat st {};
    if (stat_(path.c_str(), &st) != 0) {
        const std::lock_guard lock(mutex_);
        kept_.erase(path);
        return nullptr;
    }
    const FileStamp stamp = StampOf(st);

    std::shared_ptr<const ParsedIni> earlier;
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = kept_.find(path); it != kept_.end()) {
            if (it->second.stamp == stamp && Settled(stamp, it->second.readAtNs))
                return it->second.parsed;
            earlier = it->second.parsed;
        }
    }

    // Read outside the lock: another thread's lookup of a kept file need not wait for this one.
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes) {
        const std::lock_guard lock(mutex_);
        kept_.erase(path);
        return nullptr;
    }
    std::string text(bytes->begin(), bytes->end());
    std::shared_ptr<const ParsedIni> parsed =
        earlier && earlier->bytes == text ? earlier : std::make_shared<const ParsedIni>(std::move(text));

    const std::lock_guard lock(mutex_);
    if (kept_.size() >= kMaxFiles && !kept_.contains(path))
        kept_.clear();
    kept_[path] = Kept{stamp, now, parsed};
    return parsed;
}

void IniFileCache::Forget()
{
    const std::lock_guard lock(mutex_);
    kept_.clear();
}

} // namespace lumo
