#include "viewer/imaging/bitmap.h"
#include "viewer/core/picture_record.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace lumo {

namespace {
constexpr size_t kMappedBytes = size_t{4} << 20;

// Shared memory comes in small pages: giving back the ten megabytes of a photo's pixels takes the
// kernel a few milliseconds, which a step to the next picture must not wait for. So such mappings
// are unmapped on a thread of their own. It lives as long as the process, and so does its queue
// (never destroyed: the thread may still wait on it while the process ends).
class Unmapper {
  public:
    static Unmapper& Instance()
    {
        static Unmapper* unmapper = new Unmapper;
        return *unmapper;
    }
    void Later(void* pages, size_t bytes)
    {
        {
            const std::lock_guard lock(mutex_);
            try {
                if (!started_) {
                    std::thread([this] { Run(); }).detach();
                    started_ = true;
                }
                queue_.emplace_back(pages, bytes);
                pages = nullptr;
            } catch (const std::exception&) {
                // No thread or no memory to be had: unmapped here after all.
            }
        }
        if (pages != nullptr)
            ::munmap(pages, bytes);
        else
            wake_.notify_one();
    }

  private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            const auto [pages, bytes] = queue_.front();
            queue_.pop_front();
            lock.unlock();
            ::munmap(pages, bytes);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<void*, size_t>> queue_;
    bool started_ = false;
};
} // namespace

void Bitmap::Free::operator()(uint8_t* p) const
{
    if (mapped != 0 && shared)
        Unmapper::Instance().Later(p, mapped);
    else if (mapped != 0)
        ::munmap(p, mapped);
    else
        std::free(p);
}

std::optional<Bitmap> Bitmap::Create(int width, int height)
{
    if (width < 1 || height < 1 || int64_t{width} * height > kMaxBitmapPixels)
        return std::nullopt;
    Bitmap bitmap;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    if (bytes >= kMappedBytes) {
        // Fresh mapped pages are zero, and huge pages cut the page faults of a 24-megapixel
        // picture from tens of thousands to a few dozen.
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return std::nullopt;
        ::madvise(p, bytes, MADV_HUGEPAGE);
        bitmap.pixels_ = std::unique_ptr<uint8_t[], Free>(static_cast<uint8_t*>(p), Free{bytes, false});
    } else {
        bitmap.pixels_.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    }
    if (!bitmap.pixels_)
        return std::nullopt;
    bitmap.width_ = width;
    bitmap.height_ = height;
    return bitmap;
}

std::optional<Bitmap> Bitmap::AdoptMapping(int width, int height, void* pages, size_t mappedBytes)
{
    std::unique_ptr<uint8_t[], Free> owned(static_cast<uint8_t*>(pages), Free{mappedBytes, true});
    if (width < 1 || height < 1 || int64_t{width} * height > kMaxBitmapPixels || mappedBytes == 0 ||
        static_cast<size_t>(width) * height * 4 > mappedBytes)
        return std::nullopt;
    Bitmap bitmap;
    bitmap.pixels_ = std::move(owned);
    bitmap.width_ = width;
    bitmap.height_ = height;
    return bitmap;
}

std::optional<Bitmap> Bitmap::Clone() const
{
    if (empty())
        return Bitmap{};
    std::optional<Bitmap> copy = Create(width_, height_);
    if (copy) {
        std::memcpy(copy->data(), data(), sizeBytes());
        copy->opaque_ = opaque_;
        copy->fullWidth_ = fullWidth_;
        copy->fullHeight_ = fullHeight_;
        copy->orientation_ = orientation_;
        copy->colour_ = colour_;
    }
    return copy;
}

int AnalyseAlpha(const Bitmap& bitmap)
{
    if (bitmap.knownOpaque())
        return 0;
    // Whole pixels are ANDed and ORed in blocks (a loop the compiler turns into vector code);
    // the alpha bytes of the results tell whether any alpha was below 255 or above 0.
    const uint8_t* p = bitmap.data();
    const size_t pixels = bitmap.sizeBytes() / 4;
    bool belowOpaque = false, aboveClear = false;
    for (size_t i = 0; i < pixels;) {
        const size_t end = std::min(pixels, i + 4096);
        uint32_t all = 0xFFFFFFFF, any = 0;
        for (; i < end; ++i) {
            uint32_t pixel;
            std::memcpy(&pixel, p + i * 4, 4);
            all &= pixel;
            any |= pixel;
        }
        belowOpaque |= (all >> 24) < 255;
        aboveClear |= (any >> 24) > 0;
        if (belowOpaque && aboveClear)
            return 1;
    }
    return 0;
}

void PremultiplyAlpha(Bitmap& bitmap)
{
    uint8_t* p = bitmap.data();
    for (size_t i = 0; i < bitmap.sizeBytes(); i += 4) {
        const unsigned a = p[i + 3];
        if (a == 255)
            continue;
        p[i] = static_cast<uint8_t>(p[i] * a / 255);
        p[i + 1] = static_cast<uint8_t>(p[i + 1] * a / 255);
        p[i + 2] = static_cast<uint8_t>(p[i + 2] * a / 255);
    }
}

// Declared with the loader, which fills every record by it; here so that a process that only
// shows pictures can describe one too.
void FillRecord(PictureRecord& record, const Bitmap& bitmap)
{
    record.type = 0;
    // A reduced decode stands for the whole picture: the record names the source's size.
    record.width = bitmap.fullWidth();
    record.height = bitmap.fullHeight();
    record.rowBytes = bitmap.fullWidth() * 4;
    record.planes = 1;
    record.SourceDepth = 32;
}

} // namespace lumo
