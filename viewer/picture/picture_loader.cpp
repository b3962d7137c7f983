#include "viewer/picture/picture_loader.h"

#include <utility>

namespace lumo {

PictureLoader::PictureLoader(const DecodePort& port, PictureCache& cache)
    : port_(&port), cache_(cache), thread_([this] { Run(); })
{
}

PictureLoader::~PictureLoader()
{
    {
        const std::lock_guard lock(cache_.mutex());
        stop_ = true;
        cancel_ = true; // closing does not wait for a large picture nobody will see
    }
    cache_.changed().notify_all();
    thread_.join();
}

void PictureLoader::SetPort(const DecodePort& port)
{
    const std::lock_guard lock(cache_.mutex());
    port_ = &port;
}

void PictureLoader::SetReadSettings(std::optional<ShownSizeRule> shown, const ViewerSettings& settings,
                                    std::optional<Size> activeClient)
{
    const std::lock_guard lock(cache_.mutex());
    shown_ = shown;
    settings_ = settings;
    activeClient_ = activeClient;
}

ShownSize PictureLoader::shownSize() const
{
    const std::lock_guard lock(cache_.mutex());
    return ShownSizeOf(shown_);
}

std::optional<ShownSizeRule> PictureLoader::shownRule() const
{
    const std::lock_guard lock(cache_.mutex());
    return shown_;
}

void PictureLoader::Request(const std::string& current, std::vector<std::string> neighbours,
                            bool decodeCurrent)
{
    {
        const std::lock_guard lock(cache_.mutex());
        decodeCurrent_ = decodeCurrent && !current.empty();
        held_ = !current.empty();
        cache_.SetWanted(current, std::move(neighbours), decodeCurrent_);
        CancelUnwanted();
    }
    cache_.changed().notify_all();
}

void PictureLoader::CancelUnwanted()
{
    if (busy_.empty()) {
        return;
    }
    const bool wanted = busyWhole_ ? cache_.WholeWanted(busy_) : cache_.Wanted(busy_);
    if (!wanted) {
        cancel_ = true;
    }
}

void PictureLoader::SetNews(DecodedNewsPort* news)
{
    const std::lock_guard lock(cache_.mutex());
    news_ = news;
}

void PictureLoader::Go()
{
    {
        const std::lock_guard lock(cache_.mutex());
        held_ = false;
    }
    cache_.changed().notify_all();
}

void PictureLoader::SetScale(Scale scale)
{
    const std::lock_guard lock(cache_.mutex());
    scale_ = std::move(scale);
}

void PictureLoader::Forget()
{
    {
        const std::lock_guard lock(cache_.mutex());
        cache_.Forget();
        if (!busy_.empty()) {
            cancel_ = true;
        }
    }
    cache_.changed().notify_all();
}

void PictureLoader::SetPlugins(PluginRead read, CodecsRead codecsRead)
{
    std::unique_lock lock(cache_.mutex());
    // The plug-ins may be on their way out: no call into one may still be running.
    cache_.changed().wait(lock, [&] { return !busyInPlugins_; });
    readPlugins_ = std::move(read);
    codecsRead_ = std::move(codecsRead);
    cache_.DropPassedOver();
    lock.unlock();
    cache_.changed().notify_all();
}

std::string PictureLoader::NextToDecode() const
{
    const std::string& current = cache_.current();
    // The window shows the entry being opened until this picture comes.
    if (decodeCurrent_ && !cache_.CurrentSettled()) {
        return current;
    }
    if (held_) {
        return {};
    }
    // The picture on screen comes before those that may come next.
    if (std::string whole = cache_.WholeToMake(); !whole.empty()) {
        return whole;
    }
    if (cache_.budget() == 0) {
        return {};
    }
    for (const std::string& path : cache_.neighbours()) {
        if (cache_.Holds(path)) {
            continue;
        }
        return cache_.RoomForAnother() ? path : std::string();
    }
    return {};
}

void PictureLoader::Run()
{
    std::unique_lock lock(cache_.mutex());
    for (;;) {
        cache_.changed().wait(lock, [&] { return stop_ || !NextToDecode().empty(); });
        if (stop_) {
            return;
        }
        busy_ = NextToDecode();
        cache_.SetBusy(busy_);
        const std::string path = busy_;
        const bool whole = path == cache_.WholeToMake();
        busyWhole_ = whole;
        cancel_ = false;
        AheadAsk ask;
        ask.path = path;
        ask.whole = whole;
        if (!whole) {
            ask.rule = shown_;
            ask.shown = ShownSizeOf(shown_);
            // The whole picture is a reduced decode's, which only the codec layer makes.
            ask.readPlugins = readPlugins_;
            ask.codecsRead = codecsRead_;
        }
        ask.settings = settings_;
        ask.activeClient = activeClient_;
        const DecodePort& port = *port_;
        busyInPlugins_ = static_cast<bool>(ask.readPlugins);
        const Scale scale = whole ? Scale() : scale_;
        lock.unlock();
        PictureAhead entry = Read(port, ask);
        // What a plug-in made goes another way to the window, which may change it on the way.
        if (scale && entry.bitmap && !entry.plugin && !cancel_) {
            entry.scaled = scale(*entry.bitmap);
        }
        lock.lock();
        busy_.clear();
        cache_.SetBusy({});
        busyInPlugins_ = false;
        if (cancel_) {
            // Cut short, so it says nothing about the file; wanted again, it is decoded again.
        } else if (whole) {
            cache_.KeepWhole(std::move(entry));
        } else if (cache_.Keep(std::move(entry)) && news_ != nullptr) {
            news_->PictureReady();
        }
        cache_.changed().notify_all();
    }
}

PictureAhead PictureLoader::Read(const DecodePort& port, const AheadAsk& ask) const
{
    PictureAhead entry;
    entry.path = ask.path;
    entry.stamp = StampOf(ask.path);
    if (entry.stamp) {
        AheadRead read = port.ReadAhead(ask, cancel_);
        entry.bitmap = std::move(read.bitmap);
        entry.plugin = std::move(read.plugin);
        entry.passedOver = read.passedOver;
        entry.pluginOffer = read.pluginOffer;
        entry.facts = std::move(read.facts);
        if (entry.passedOver) {
            return entry;
        }
    }
    // Only a file that did not change while it was read counts as read.
    if (entry.bitmap && StampOf(ask.path) != entry.stamp) {
        entry.bitmap.reset();
    }
    entry.failed = !entry.bitmap;
    return entry;
}

} // namespace lumo
