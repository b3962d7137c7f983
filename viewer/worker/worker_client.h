// The viewer's side of the decode workers: a pool of warm lumo-decode processes, each locked to
// the picture folders it was started for, and requests run on them with a time limit.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/worker/protocol.h"

namespace lumo::worker {

struct PoolConfig {
    std::string executable; // empty: lumo-decode beside the platform library
    // Plug-in folders, settings file, temporary folder; readFolders are granted to every worker
    // besides the folder of the pictures it serves.
    StartMessage start;
    size_t maxIdle = 3;      // warm workers kept; the oldest beyond go
    int cancelGraceMs = 250; // a cancelled decode may finish this long before its worker is ended
};

struct DecodeResult {
    DecodeAnswer answer;          // Status::Failed when the worker died, overran or answered nonsense
    std::optional<Bitmap> bitmap; // with Status::Decoded: the worker's pixels, mapped
    pid_t worker = -1;            // the process that served it (-1: none could be started)
};

// The loaded plug-ins' file-name filters, as a worker reports them (ReadyMessage).
struct PluginFilters {
    std::vector<std::u16string> filters;
    bool complete = true;
};

// The settings fields a decode sends, from the viewer's record.
LoaderSettings LoaderSettingsOf(const ViewerSettings& settings);

// Which worker a request goes to. The shown picture's requests stick to one worker, which keeps
// what it read of the file for the frame, page and member steps; the read-ahead has a worker of
// its own, so it never waits behind the picture being opened nor takes its state away.
enum class Lane : uint8_t {
    Any = 0,
    Shown = 1,
    ReadAhead = 2,
};

// The pool outlives every Decode running on it; Close may be called while they run.
class WorkerPool {
  public:
    explicit WorkerPool(PoolConfig config);
    // Ends every worker at once (SIGKILL) and never waits for one.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts a worker for pictures in `folder` without waiting for it, so the first request finds
    // it warm (the viewer calls this while its window is still being made).
    void Warm(const std::string& folder);

    // Runs one request on a worker whose folders hold the picture (starting one when none is
    // idle). `timeoutSeconds` 0 waits as long as it takes; `cancel`, when set, is polled: the
    // worker is asked to stop, then ended after the grace. Thread-safe: each caller gets a worker
    // of its own. The request's id is set here. A lane's worker serves it again as long as it
    // lives and its folders hold the picture; another is taken on (and kept for it) otherwise.
    DecodeResult Decode(DecodeRequest request, int timeoutSeconds, const std::atomic<bool>* cancel = nullptr,
                        Lane lane = Lane::Any);

    // The plug-ins' file-name filters as the first worker up reported them: they come with its
    // Ready, so this waits (up to `timeoutSeconds`, 0: as long as it takes) only while no worker
    // has said it is up, and starts one for `folder` when none is alive. Nothing when no worker
    // came up in time.
    std::optional<PluginFilters> Filters(const std::string& folder, int timeoutSeconds);

    // Colour management for every decode from now on (`displayProfile` empty: sRGB).
    void SetColours(bool enabled, std::vector<uint8_t> displayProfile);

    // Ends every worker, busy ones included (their requests fail at once).
    void Close();

    // The process ids of the workers alive now, idle and busy.
    std::vector<pid_t> WorkerPids() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumo::worker
