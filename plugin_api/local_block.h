// The one owner of a local-memory block, for the host and the plug-ins alike: it frees the block
// (unlocking it first when it locked it) unless the block was handed on with Release().
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin_api/plugin_api.h"

namespace lumo {

class LocalBlock {
  public:
    LocalBlock() = default;
    explicit LocalBlock(HLOCAL handle) : handle_(handle) {}
    LocalBlock(LocalBlock&& other) noexcept : handle_(other.handle_), locked_(other.locked_)
    {
        other.handle_ = nullptr;
        other.locked_ = false;
    }
    LocalBlock& operator=(LocalBlock&& other) noexcept
    {
        if (this != &other) {
            Reset();
            handle_ = other.handle_;
            locked_ = other.locked_;
            other.handle_ = nullptr;
            other.locked_ = false;
        }
        return *this;
    }
    LocalBlock(const LocalBlock&) = delete;
    LocalBlock& operator=(const LocalBlock&) = delete;
    ~LocalBlock() { Reset(); }

    // A fixed block (its handle is its address); zero-filled when asked. Empty on failure.
    static LocalBlock Allocate(size_t bytes, bool zeroFill)
    {
        return LocalBlock(LocalAlloc(zeroFill ? LPTR : LMEM_FIXED, bytes));
    }

    explicit operator bool() const { return handle_ != nullptr; }
    HLOCAL get() const { return handle_; }
    // The bytes of a fixed block, which is all that Allocate makes.
    uint8_t* data() const { return static_cast<uint8_t*>(handle_); }
    // The bytes of a block of any kind (a plug-in may hand over a moveable one), or null when the
    // handle is not a live block.
    const uint8_t* Lock()
    {
        if (!handle_)
            return nullptr;
        void* p = LocalLock(handle_);
        locked_ = locked_ || p != nullptr;
        return static_cast<const uint8_t*>(p);
    }
    // What the block really holds, whatever a plug-in claims elsewhere.
    size_t size() const { return handle_ ? LocalSize(handle_) : 0; }

    HLOCAL Release()
    {
        HLOCAL h = handle_;
        handle_ = nullptr;
        locked_ = false;
        return h;
    }
    void Reset(HLOCAL handle = nullptr)
    {
        if (handle_) {
            if (locked_)
                LocalUnlock(handle_);
            LocalFree(handle_);
        }
        handle_ = handle;
        locked_ = false;
    }

  private:
    HLOCAL handle_ = nullptr;
    bool locked_ = false;
};

} // namespace lumo
