// The transforms from the pictures' colours to one target (the display's profile or sRGB), made
// once per source and shared by every thread that converts.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumo::colour {

// Pixels from one colour space to another; several threads may run one transform at once.
class Transform {
  public:
    virtual ~Transform() = default;
    virtual void Run(const void* in, void* out, size_t pixels) const = 0;
};

class LcmsTransform final : public Transform {
  public:
    explicit LcmsTransform(cmsHTRANSFORM handle) : handle_(handle) {}
    ~LcmsTransform() override { cmsDeleteTransform(handle_); }
    LcmsTransform(const LcmsTransform&) = delete;
    LcmsTransform& operator=(const LcmsTransform&) = delete;
    // LittleCMS keeps no state between calls of a transform made without its one-pixel cache.
    void Run(const void* in, void* out, size_t pixels) const override
    {
        cmsDoTransform(handle_, in, out, static_cast<cmsUInt32Number>(pixels));
    }

  private:
    cmsHTRANSFORM handle_;
};

// Null: the source is shown as it stands (it is the target's own colours, or near enough).
using TransformRef = std::shared_ptr<const Transform>;

class TransformCache {
  public:
    // The transform kept under `key` (which names the source exactly), made by `make` the first
    // time. `make` runs without the lock held, so it may look up another key itself; two threads
    // asking for a new key at once may both make it, and the first one kept wins.
    TransformRef Find(const std::string& key, const std::function<TransformRef()>& make);

  private:
    // A viewer meets few profiles; this many covers a folder of mixed cameras with room to spare.
    static constexpr size_t kMaxEntries = 32;
    std::mutex mutex_;
    std::unordered_map<std::string, TransformRef> entries_;
    std::deque<std::string> order_; // oldest first
};

} // namespace lumo::colour
