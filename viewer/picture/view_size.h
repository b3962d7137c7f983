// The view's size as the window's logic last saw it, in device pixels: plug-ins draw to it (a
// specimen fills the window at 100 %) and ask for it from the read-ahead thread too, where the
// window itself must not be touched.
#pragma once

#include <mutex>
#include <optional>

#include "viewer/core/geometry.h"

namespace lumo {

class ViewSize {
  public:
    void Set(Size size)
    {
        const std::lock_guard lock(mutex_);
        size_ = size;
    }
    // Nothing before the window said.
    std::optional<Size> Get() const
    {
        const std::lock_guard lock(mutex_);
        return size_;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<Size> size_;
};

} // namespace lumo
