#include "viewer/picture/preloader.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "viewer/imaging/loader.h"

namespace lumo {

Preloader::Preloader(const CodecPort& codecs, size_t budgetBytes)
    : codecs_(codecs), budget_(budgetBytes), thread_([this] { Run(); })
{
}

Preloader::~Preloader()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        cancel_ = true; // closing does not wait for a large picture nobody will see
    }
    wake_.notify_all();
    thread_.join();
}

std::optional<Preloader::Stamp> Preloader::StampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Stamp{st.st_dev, st.st_ino, st.st_size, static_cast<long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

void Preloader::SetBudget(size_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        if (bytes == budget_) {
            return;
        }
        budget_ = bytes;
        // What did not fit before may fit now.
        std::erase_if(kept_, [](const Entry& e) { return !e.bitmap; });
        Trim();
    }
    wake_.notify_all();
}

void Preloader::SetShownSize(ShownSize shown)
{
    const std::lock_guard lock(mutex_);
    shown_ = std::move(shown);
}

ShownSize Preloader::shownSize() const
{
    const std::lock_guard lock(mutex_);
    return shown_;
}

void Preloader::Request(const std::string& current, std::vector<std::string> neighbours, bool decodeCurrent)
{
    {
        const std::lock_guard lock(mutex_);
        if (current != wholePath_) {
            wholePath_.clear();
            whole_.reset();
        }
        current_ = current;
        decodeCurrent_ = decodeCurrent && !current.empty();
        held_ = !current.empty();
        neighbours_ = std::move(neighbours);
        std::erase(neighbours_, current_);
        if (decodeCurrent_) {
            // A mark left by the budget stands for no picture: the window waits for a decode.
            std::erase_if(kept_,
                          [&](const Entry& e) { return e.path == current_ && !e.bitmap && !e.failed; });
        }
        Trim();
        CancelUnwanted();
    }
    wake_.notify_all();
}

void Preloader::CancelUnwanted()
{
    if (busy_.empty()) {
        return;
    }
    const bool wanted = busyWhole_ ? busy_ == wholePath_ : Rank(busy_) <= neighbours_.size();
    if (!wanted) {
        cancel_ = true;
    }
}

bool Preloader::Ready(const std::string& path) const
{
    const std::lock_guard lock(mutex_);
    const Entry* entry = busy_ == path ? nullptr : Find(path);
    return entry != nullptr && (entry->bitmap || entry->failed || entry->passedOver);
}

void Preloader::SetOnKept(std::function<void()> onKept)
{
    const std::lock_guard lock(mutex_);
    onKept_ = std::move(onKept);
}

void Preloader::Go()
{
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
    }
    wake_.notify_all();
}

void Preloader::WantWhole(const std::string& path, size_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        whole_.reset();
        const bool fits = bytes <= budget_;
        wholePath_ = fits ? path : std::string();
        wholeBytes_ = fits ? bytes : 0;
        Trim();
    }
    wake_.notify_all();
}

std::optional<Bitmap> Preloader::TakeWhole(const std::string& path)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return busy_ != path; });
    if (path != wholePath_) {
        return std::nullopt;
    }
    // Not started yet: whoever asks decodes it now, so the thread must not do it again.
    std::optional<Entry> whole = std::move(whole_);
    wholePath_.clear();
    whole_.reset();
    lock.unlock();
    if (!whole || !whole->bitmap || !whole->stamp || StampOf(path) != whole->stamp) {
        return std::nullopt;
    }
    return std::move(whole->bitmap);
}

size_t Preloader::Rank(const std::string& path) const
{
    if (!current_.empty() && path == current_) {
        return 0;
    }
    return 1 +
           static_cast<size_t>(std::find(neighbours_.begin(), neighbours_.end(), path) - neighbours_.begin());
}

Preloader::Entry* Preloader::Find(const std::string& path)
{
    return const_cast<Entry*>(std::as_const(*this).Find(path));
}

const Preloader::Entry* Preloader::Find(const std::string& path) const
{
    const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Entry& e) { return e.path == path; });
    return it == kept_.end() ? nullptr : &*it;
}

size_t Preloader::WholeBytes() const
{
    return wholePath_.empty() ? 0 : wholeBytes_;
}

void Preloader::Trim()
{
    const size_t wanted = 1 + neighbours_.size();
    std::erase_if(kept_, [&](const Entry& e) { return Rank(e.path) >= wanted; });
    std::stable_sort(kept_.begin(), kept_.end(),
                     [&](const Entry& a, const Entry& b) { return Rank(a.path) < Rank(b.path); });
    size_t used = WholeBytes();
    for (Entry& e : kept_) {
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

std::string Preloader::NextToDecode() const
{
    // The window shows the entry being opened until this picture comes.
    if (decodeCurrent_ && Find(current_) == nullptr) {
        return current_;
    }
    if (held_) {
        return {};
    }
    // The picture on screen comes before those that may come next.
    if (!wholePath_.empty() && !whole_) {
        return wholePath_;
    }
    if (budget_ == 0) {
        return {};
    }
    size_t used = WholeBytes();
    size_t largest = 0;
    for (const Entry& e : kept_) {
        if (e.bitmap) {
            used += e.bytes();
            largest = std::max(largest, e.bytes());
        }
    }
    for (const std::string& path : neighbours_) {
        if (std::any_of(kept_.begin(), kept_.end(), [&](const Entry& e) { return e.path == path; })) {
            continue;
        }
        // Pictures of one folder tend to be alike: when one more like the largest kept would not
        // fit, decoding it would only be thrown away.
        return used + largest > budget_ ? std::string() : path;
    }
    return {};
}

std::optional<Preloader::Entry> Preloader::TakeEntry(const std::string& path)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return busy_ != path; });
    // The file is being opened: reading it ahead again would be wasted, and so would decoding it
    // again for a window that waited for it.
    std::erase(neighbours_, path);
    if (path == current_) {
        decodeCurrent_ = false;
    }
    const auto kept =
        std::find_if(kept_.begin(), kept_.end(), [&](const Entry& e) { return e.path == path; });
    if (kept == kept_.end()) {
        return std::nullopt;
    }
    Entry taken = std::move(*kept);
    kept_.erase(kept);
    lock.unlock();
    wake_.notify_all(); // its room is free for the next neighbour
    if (!taken.stamp || StampOf(path) != taken.stamp) {
        return std::nullopt;
    }
    return taken;
}

std::optional<Bitmap> Preloader::Take(const std::string& path, bool* failed)
{
    std::optional<Entry> entry = TakeEntry(path);
    const bool codecs = entry && !entry->plugin && !entry->passedOver;
    if (failed != nullptr) {
        *failed = codecs && entry->failed;
    }
    {
        const std::lock_guard lock(mutex_);
        handed_ = {};
        if (codecs && entry->bitmap && entry->scaled) {
            handed_ = {path, std::as_const(*entry->bitmap).data(), std::move(entry->scaled)};
        }
    }
    return codecs ? std::move(entry->bitmap) : std::nullopt;
}

void Preloader::SetScale(Scale scale)
{
    const std::lock_guard lock(mutex_);
    scale_ = std::move(scale);
}

std::optional<ScaledBlock> Preloader::TakeScaled(const std::string& path, const uint8_t* pixels)
{
    const std::lock_guard lock(mutex_);
    Handed handed = std::exchange(handed_, {});
    if (handed.path != path || handed.pixels != pixels || pixels == nullptr) {
        return std::nullopt;
    }
    return std::move(handed.scaled);
}

std::optional<PluginPicture> Preloader::TakePluginPicture(const std::string& path, size_t module)
{
    std::optional<Entry> entry = TakeEntry(path);
    if (!entry || !entry->bitmap || !entry->plugin || entry->plugin->module != module) {
        return std::nullopt;
    }
    return PluginPicture{std::move(*entry->bitmap), *entry->plugin};
}

std::vector<std::string> Preloader::Kept() const
{
    const std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const Entry& e : kept_) {
        if (e.bitmap) {
            paths.push_back(e.path);
        }
    }
    return paths;
}

void Preloader::Forget()
{
    {
        const std::lock_guard lock(mutex_);
        kept_.clear();
        whole_.reset();
        handed_ = {};
        if (!busy_.empty()) {
            cancel_ = true;
        }
    }
    wake_.notify_all();
}

void Preloader::SetPlugins(PluginRead read, CodecsRead codecsRead)
{
    std::unique_lock lock(mutex_);
    // The plug-ins may be on their way out: no call into one may still be running.
    wake_.wait(lock, [&] { return !busyInPlugins_; });
    readPlugins_ = std::move(read);
    codecsRead_ = std::move(codecsRead);
    // What was passed over may be read now.
    std::erase_if(kept_, [](const Entry& e) { return e.passedOver; });
    lock.unlock();
    wake_.notify_all();
}

void Preloader::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !NextToDecode().empty(); });
        if (stop_) {
            return;
        }
        busy_ = NextToDecode();
        const std::string path = busy_;
        const bool whole = path == wholePath_ && !whole_;
        busyWhole_ = whole;
        cancel_ = false;
        const ShownSize shown = whole ? ShownSize() : shown_;
        // The whole picture is a reduced decode's, which only the codec layer makes.
        const PluginRead readPlugins = whole ? PluginRead() : readPlugins_;
        const CodecsRead codecsRead = whole ? CodecsRead() : codecsRead_;
        busyInPlugins_ = static_cast<bool>(readPlugins);
        const Scale scale = whole ? Scale() : scale_;
        lock.unlock();
        Entry entry = Read(path, shown, readPlugins, codecsRead);
        // What a plug-in made goes another way to the window, which may change it on the way.
        if (scale && entry.bitmap && !entry.plugin && !cancel_) {
            entry.scaled = scale(*entry.bitmap);
        }
        lock.lock();
        busy_.clear();
        busyInPlugins_ = false;
        if (cancel_) {
            // Cut short, so it says nothing about the file; wanted again, it is decoded again.
        } else if (whole) {
            // Kept only while that file is still the current one.
            if (path == wholePath_ && !whole_) {
                whole_ = std::move(entry);
            }
        } else if (Rank(path) <= neighbours_.size() && Find(path) == nullptr) {
            // The user may have stepped on while it was decoded: it is kept only while still wanted.
            kept_.push_back(std::move(entry));
            Trim();
            if (onKept_) {
                onKept_();
            }
        }
        wake_.notify_all();
    }
}

Preloader::Entry Preloader::Read(const std::string& path, const ShownSize& shown,
                                 const PluginRead& readPlugins, const CodecsRead& codecsRead) const
{
    Entry entry;
    entry.path = path;
    entry.stamp = StampOf(path);
    if (entry.stamp && readPlugins) {
        if (std::optional<PluginPicture> picture = readPlugins(path)) {
            entry.bitmap = std::move(picture->bitmap);
            entry.plugin = picture->facts;
        }
    }
    if (entry.stamp && !entry.plugin) {
        // Pages and frames are the window's to read, through their own routes.
        if ((codecsRead && !codecsRead(path)) || ReadAsSeveralPictures(codecs_, path)) {
            entry.passedOver = true;
            return entry;
        }
        entry.bitmap = codecs_.DecodeFile(path, DecodeOptions{.shown = shown, .cancel = &cancel_});
    }
    // Only a file that did not change while it was read counts as read.
    if (entry.bitmap && StampOf(path) != entry.stamp) {
        entry.bitmap.reset();
    }
    entry.failed = !entry.bitmap;
    return entry;
}

std::optional<Bitmap> PreloadedPictures::TakeDecoded(const std::string& path8) const
{
    bool failed = false;
    std::optional<Bitmap> ready = preloader_.Take(path8, &failed);
    if (!ready && failed) {
        return Bitmap{};
    }
    return ready;
}

} // namespace lumo
