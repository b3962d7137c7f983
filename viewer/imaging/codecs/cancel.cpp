/*
 * Keeps a per-thread pointer to the innermost scope's flag for decoders to poll.
 */
#include "viewer/imaging/codecs/cancel.h"

namespace lumo {
namespace {

thread_local const std::atomic<bool>* t_cancelled = nullptr;

} // namespace

CancelScope::CancelScope(const std::atomic<bool>& cancelled) : outer_(t_cancelled)
{
    // Only the address is kept, so the flag must outlive this scope.
    t_cancelled = &cancelled;
}

CancelScope::~CancelScope()
{
    t_cancelled = outer_;
}

bool DecodeCancelled()
{
    return t_cancelled != nullptr && t_cancelled->load(std::memory_order_relaxed);
}

} // namespace lumo
