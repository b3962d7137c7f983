#include "viewer/picture/picture_cache.h"

#include <algorithm>
#include <utility>

namespace lumo {

PictureCache::PictureCache(size_t budgetBytes) : budget_(budgetBytes) {}

void PictureCache::SetBudget(size_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        if (bytes == budget_) {
            return;
        }
        budget_ = bytes;
        // What did not fit before may fit now.
        std::erase_if(kept_, [](const PictureAhead& e) { return !e.bitmap; });
        Trim();
    }
    changed_.notify_all();
}

void PictureCache::SetWanted(const std::string& current, std::vector<std::string> neighbours,
                             bool dropMarkOfCurrent)
{
    if (current != wholePath_) {
        wholePath_.clear();
        whole_.reset();
    }
    current_ = current;
    currentHanded_ = false;
    neighbours_ = std::move(neighbours);
    std::erase(neighbours_, current_);
    if (dropMarkOfCurrent) {
        // A mark left by the budget stands for no picture: the window waits for a decode.
        std::erase_if(kept_,
                      [&](const PictureAhead& e) { return e.path == current_ && !e.bitmap && !e.failed; });
    }
    Trim();
}

bool PictureCache::CurrentSettled() const
{
    return currentHanded_ || Holds(current_);
}

bool PictureCache::Ready(const std::string& path) const
{
    const std::lock_guard lock(mutex_);
    const PictureAhead* entry = busy_ == path ? nullptr : Find(path);
    return entry != nullptr && (entry->bitmap || entry->failed || entry->passedOver);
}

void PictureCache::WantWhole(const std::string& path, size_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        whole_.reset();
        const bool fits = bytes <= budget_;
        wholePath_ = fits ? path : std::string();
        wholeBytes_ = fits ? bytes : 0;
        Trim();
    }
    changed_.notify_all();
}

std::optional<Bitmap> PictureCache::TakeWhole(const std::string& path)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return busy_ != path; });
    if (path != wholePath_) {
        return std::nullopt;
    }
    // Not started yet: whoever asks decodes it now, so the read-ahead must not do it again.
    std::optional<PictureAhead> whole = std::move(whole_);
    wholePath_.clear();
    whole_.reset();
    lock.unlock();
    if (!whole || !whole->bitmap || !whole->stamp || StampOf(path) != whole->stamp) {
        return std::nullopt;
    }
    return std::move(whole->bitmap);
}

size_t PictureCache::Rank(const std::string& path) const
{
    if (!current_.empty() && path == current_) {
        return 0;
    }
    return 1 +
           static_cast<size_t>(std::find(neighbours_.begin(), neighbours_.end(), path) - neighbours_.begin());
}

const PictureAhead* PictureCache::Find(const std::string& path) const
{
    const auto it =
        std::find_if(kept_.begin(), kept_.end(), [&](const PictureAhead& e) { return e.path == path; });
    return it == kept_.end() ? nullptr : &*it;
}

void PictureCache::Trim()
{
    const size_t wanted = 1 + neighbours_.size();
    std::erase_if(kept_, [&](const PictureAhead& e) { return Rank(e.path) >= wanted; });
    std::stable_sort(kept_.begin(), kept_.end(), [&](const PictureAhead& a, const PictureAhead& b) {
        return Rank(a.path) < Rank(b.path);
    });
    size_t used = WholeBytes();
    for (PictureAhead& e : kept_) {
        if (!e.bitmap) {
            continue;
        }
        // The picture being opened is wanted now, not maybe later.
        if (e.path == current_) {
            continue;
        }
        if (used + e.bytes() > budget_) {
            e.scaled.reset(); // the picture alone may still fit
        }
        if (used + e.bytes() > budget_) {
            // The entry stays as a mark, so the same request does not decode it again.
            e.bitmap.reset();
            continue;
        }
        used += e.bytes();
    }
}

bool PictureCache::RoomForAnother() const
{
    size_t used = WholeBytes();
    size_t largest = 0;
    for (const PictureAhead& e : kept_) {
        if (e.bitmap) {
            used += e.bytes();
            largest = std::max(largest, e.bytes());
        }
    }
    return used + largest <= budget_;
}

bool PictureCache::Keep(PictureAhead picture)
{
    // The user may have stepped on while it was decoded: it is kept only while still wanted.
    if (!Wanted(picture.path) || Holds(picture.path)) {
        return false;
    }
    kept_.push_back(std::move(picture));
    Trim();
    return true;
}

void PictureCache::KeepWhole(PictureAhead picture)
{
    // Kept only while that file is still the current one.
    if (picture.path == wholePath_ && !whole_) {
        whole_ = std::move(picture);
    }
}

std::optional<PictureAhead> PictureCache::TakeEntry(const std::string& path) const
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return busy_ != path; });
    // The file is being opened: reading it ahead again would be wasted, and so would decoding it
    // again for a window that waited for it.
    std::erase(neighbours_, path);
    if (path == current_) {
        currentHanded_ = true;
    }
    const auto kept =
        std::find_if(kept_.begin(), kept_.end(), [&](const PictureAhead& e) { return e.path == path; });
    if (kept == kept_.end()) {
        return std::nullopt;
    }
    PictureAhead taken = std::move(*kept);
    kept_.erase(kept);
    lock.unlock();
    changed_.notify_all(); // its room is free for the next neighbour
    if (!taken.stamp || StampOf(path) != taken.stamp) {
        return std::nullopt;
    }
    return taken;
}

std::optional<PictureAhead> PictureCache::TakeAhead(const std::string& path) const
{
    std::optional<PictureAhead> entry = TakeEntry(path);
    const std::lock_guard lock(mutex_);
    handed_ = {};
    if (entry && !entry->plugin && entry->bitmap && entry->scaled) {
        handed_ = {path, std::as_const(*entry->bitmap).data(), std::move(entry->scaled)};
    }
    return entry;
}

std::optional<Bitmap> PictureCache::Take(const std::string& path, bool* failed) const
{
    std::optional<PictureAhead> entry = TakeAhead(path);
    const bool codecs = entry && !entry->plugin && !entry->passedOver;
    if (failed != nullptr) {
        *failed = codecs && entry->failed;
    }
    return codecs ? std::move(entry->bitmap) : std::nullopt;
}

std::optional<ScaledBlock> PictureCache::TakeScaled(const std::string& path, const uint8_t* pixels)
{
    const std::lock_guard lock(mutex_);
    Handed handed = std::exchange(handed_, {});
    if (handed.path != path || handed.pixels != pixels || pixels == nullptr) {
        return std::nullopt;
    }
    return std::move(handed.scaled);
}

std::optional<Bitmap> PictureCache::TakeDecoded(const std::string& path8) const
{
    bool failed = false;
    std::optional<Bitmap> ready = Take(path8, &failed);
    if (!ready && failed) {
        return Bitmap{};
    }
    return ready;
}

std::optional<PluginPicture> PictureCache::TakePluginPicture(const std::string& path, size_t module) const
{
    std::optional<PictureAhead> entry = TakeEntry(path);
    if (!entry || !entry->bitmap || !entry->plugin || entry->plugin->module != module) {
        return std::nullopt;
    }
    return PluginPicture{std::move(*entry->bitmap), *entry->plugin};
}

std::optional<PluginOffer> PictureCache::TakePluginOffer(const std::string& path) const
{
    {
        // Only what a file passed over left: a picture kept goes to the loader's step that shows it.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return busy_ != path; });
        const PictureAhead* entry = Find(path);
        if (entry == nullptr || !entry->passedOver || !entry->pluginOffer) {
            return std::nullopt;
        }
    }
    std::optional<PictureAhead> entry = TakeEntry(path);
    return entry ? entry->pluginOffer : std::nullopt;
}

std::vector<std::string> PictureCache::Kept() const
{
    const std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const PictureAhead& e : kept_) {
        if (e.bitmap) {
            paths.push_back(e.path);
        }
    }
    return paths;
}

void PictureCache::Forget()
{
    kept_.clear();
    whole_.reset();
    handed_ = {};
}

void PictureCache::DropPassedOver()
{
    std::erase_if(kept_, [](const PictureAhead& e) { return e.passedOver; });
}

} // namespace lumo
