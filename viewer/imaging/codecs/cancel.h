// A decode nobody wants any more can stop part way. The thread that decodes names the flag to
// watch for as long as a CancelScope lives; the decoders of large pictures (JPEG, PNG, TIFF) look
// at it between rows and give no result once it is set. Threads that name none are never
// cancelled.
#pragma once

#include <atomic>

namespace lumo {

class CancelScope {
  public:
    explicit CancelScope(const std::atomic<bool>& cancelled);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

  private:
    const std::atomic<bool>* outer_;
};

// Whether the decode running on this thread is no longer wanted.
bool DecodeCancelled();

} // namespace lumo
