#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/shown_decode.h"

namespace lumo {
namespace {

// Converts the rows a decoder tells of on a thread of its own while the decoder goes on: a
// photo's conversion then adds little more than its last band to the decode, and its rows are
// converted while they are still in the cache, not in one more pass over the whole picture.
class RowsToDisplay final : public RowSink {
  public:
    explicit RowsToDisplay(const ColourManagement& colours) : colours_(colours) {}
    ~RowsToDisplay() override { Settle(); }

    void Rows(uint8_t* pixels, int width, const ColourDescription& colour, int first, int end) override
    {
        if (first == 0) {
            // A new picture: one told of before (a decoder may try more than one) is done with.
            Settle();
            finished_ = false;
            pixels_ = pixels;
            width_ = width;
            told_ = 0;
            conversion_ = colours_.ForRows(&colour);
        }
        // Only bands that follow on from the top of the picture are taken; what a decoder tells
        // otherwise is left to the whole-picture conversion after it.
        if (pixels != pixels_ || width != width_ || first != told_)
            return;
        told_ = end;
        if (conversion_.empty())
            return;
        try {
            const std::lock_guard lock(mutex_);
            bands_.emplace_back(first, end);
        } catch (const std::bad_alloc&) {
            Convert(first, end); // nothing may leave here while the worker holds the rows
            return;
        }
        wake_.notify_one();
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread([this] { Work(); });
            } catch (const std::system_error&) {
                Convert(first, end); // no thread to be had: converted here, as it comes
                const std::lock_guard lock(mutex_);
                bands_.clear();
            }
        }
    }

    void Settle() override
    {
        if (!worker_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }

    // Whether rows of `bitmap` were converted here (it is the picture last told of); then the rest
    // of it is converted too and its colour description dropped, as ToDisplay would leave it.
    bool Complete(Bitmap& bitmap)
    {
        Settle();
        if (told_ == 0 || std::as_const(bitmap).data() != pixels_ || bitmap.width() != width_ ||
            told_ > bitmap.height())
            return false;
        const bool opaque = bitmap.knownOpaque();
        if (!conversion_.empty() && told_ < bitmap.height())
            Convert(told_, bitmap.height());
        bitmap.TakeColour();
        if (opaque)
            bitmap.MarkOpaque();
        return true;
    }

  private:
    void Convert(int first, int end) const
    {
        conversion_.Run(pixels_ + size_t{4} * static_cast<size_t>(width_) * static_cast<size_t>(first),
                        static_cast<size_t>(width_) * static_cast<size_t>(end - first));
    }

    void Work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return finished_ || !bands_.empty(); });
            if (bands_.empty())
                return;
            const auto [first, end] = bands_.front();
            bands_.pop_front();
            lock.unlock();
            Convert(first, end);
            lock.lock();
        }
    }

    const ColourManagement& colours_;
    uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int told_ = 0; // rows [0, told_) were told of
    ColourManagement::RowsConversion conversion_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<int, int>> bands_;
    bool finished_ = false;
    std::thread worker_;
};

} // namespace

std::optional<Bitmap> DecodeShown(const ColourManagement* colours, DecodeOptions options,
                                  const std::function<std::optional<Bitmap>(const DecodeOptions&)>& decode)
{
    if (!colours)
        return decode(options);
    RowsToDisplay rows(*colours);
    options.rows = &rows;
    std::optional<Bitmap> bitmap = decode(options);
    if (bitmap && !rows.Complete(*bitmap))
        colours->ToDisplay(*bitmap);
    return bitmap;
}

std::optional<Bitmap> DecodeShownFile(std::span<const DecoderEntry> entries, const ColourManagement* colours,
                                      const std::string& path, const DecodeOptions& options)
{
    return DecodeShown(colours, options,
                       [&](const DecodeOptions& withRows) { return DecodeFile(entries, path, withRows); });
}

void ShowFrame(const ColourManagement* colours, Bitmap& bitmap)
{
    if (colours)
        colours->ToDisplay(bitmap);
}

} // namespace lumo
