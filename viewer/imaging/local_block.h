// A local-memory block that a plug-in handed over: unlocked and freed when it goes out of scope.
#pragma once

#include <cstdint>

#include "plugin_api/plugin_api.h"

namespace lumo {

class LocalBlock {
  public:
    explicit LocalBlock(HLOCAL handle) : handle_(handle) {}
    LocalBlock(const LocalBlock&) = delete;
    LocalBlock& operator=(const LocalBlock&) = delete;
    ~LocalBlock()
    {
        if (handle_) {
            if (locked_)
                LocalUnlock(handle_);
            LocalFree(handle_);
        }
    }
    // The bytes, or null when the handle is not a live block.
    const uint8_t* Lock()
    {
        if (!handle_)
            return nullptr;
        void* p = LocalLock(handle_);
        locked_ = locked_ || p != nullptr;
        return static_cast<const uint8_t*>(p);
    }
    // What the block really holds, whatever the plug-in claims elsewhere.
    size_t size() const { return handle_ ? LocalSize(handle_) : 0; }

  private:
    HLOCAL handle_;
    bool locked_ = false;
};

} // namespace lumo
