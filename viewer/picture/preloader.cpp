#include "viewer/picture/preloader.h"

#include <sys/stat.h>

namespace lumo {

Preloader::Preloader(const CodecPort& codecs) : codecs_(codecs), thread_([this] { Run(); }) {}

Preloader::~Preloader()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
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

void Preloader::Request(const std::string& path)
{
    {
        const std::lock_guard lock(mutex_);
        if (path == busy_ || path == readyPath_) {
            return;
        }
        pending_ = path;
    }
    wake_.notify_all();
}

std::optional<Bitmap> Preloader::Take(const std::string& path)
{
    std::unique_lock lock(mutex_);
    if (path == pending_) {
        // Not started: the caller decodes it now, which is no slower.
        pending_.clear();
        return std::nullopt;
    }
    wake_.wait(lock, [&] { return busy_ != path; });
    if (path != readyPath_) {
        return std::nullopt;
    }
    std::optional<Bitmap> bitmap = std::move(ready_);
    const std::optional<Stamp> stamp = std::move(readyStamp_);
    ready_.reset();
    readyPath_.clear();
    readyStamp_.reset();
    lock.unlock();
    if (!stamp || StampOf(path) != stamp) {
        return std::nullopt;
    }
    return bitmap;
}

void Preloader::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
        if (stop_) {
            return;
        }
        busy_ = std::move(pending_);
        pending_.clear();
        // One picture is kept ahead; an older one nobody took goes.
        ready_.reset();
        readyPath_.clear();
        const std::string path = busy_;
        lock.unlock();
        std::optional<Stamp> stamp = StampOf(path);
        std::optional<Bitmap> bitmap;
        if (stamp) {
            bitmap = codecs_.DecodeWithWic(path);
        }
        // Only a file that did not change while it was read counts as read ahead.
        if (stamp && StampOf(path) != stamp) {
            bitmap.reset();
        }
        lock.lock();
        busy_.clear();
        if (bitmap) {
            readyPath_ = path;
            readyStamp_ = stamp;
            ready_ = std::move(bitmap);
        }
        wake_.notify_all();
    }
}

std::optional<Bitmap> PreloadingCodecs::DecodeWithWic(const std::string& path) const
{
    if (std::optional<Bitmap> ready = preloader_.Take(path)) {
        return ready;
    }
    return codecs_.DecodeWithWic(path);
}

} // namespace lumo
