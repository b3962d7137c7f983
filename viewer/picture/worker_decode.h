// The read-ahead through the sandboxed decode workers: a crash, a hang past the time limit or a
// sandbox's refusal fails that one file, and the read-ahead goes on.
#pragma once

#include "viewer/picture/decode_port.h"
#include "viewer/worker/worker_client.h"

namespace lumo {

class WorkerDecode : public DecodePort {
  public:
    // `pool` outlives this; `timeoutSeconds` 0 waits as long as a decode takes.
    WorkerDecode(worker::WorkerPool& pool, int timeoutSeconds) : pool_(pool), timeoutSeconds_(timeoutSeconds)
    {
    }
    AheadRead ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const override;

  private:
    worker::WorkerPool& pool_;
    int timeoutSeconds_;
};

} // namespace lumo
