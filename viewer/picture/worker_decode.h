// The picture layer's files read by the sandboxed decode workers: a crash, a hang past the time
// limit or a sandbox's refusal fails that one file ("Unsupported."), its worker is replaced, and
// the viewer goes on. The shown picture's requests keep to one worker, which keeps what it read
// of the file for the steps; the read-ahead has its own.
#pragma once

#include <optional>
#include <vector>

#include "viewer/imaging/temp_folder.h"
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
    Opened Open(const OpenAsk& ask, PictureCache& cache, const std::atomic<bool>* cancel = nullptr) override;
    bool OpensOffThread() const override { return true; }
    std::optional<Bitmap> DecodeWhole(const std::string& path) override;
    void ApplyExif(const std::string& path, const PictureFacts& facts, ViewerSettings& settings) override;
    // The workers load whatever the plug-in folders hold; a worker says what their filters name.
    bool HasPlugins() const override { return true; }
    bool PluginsNameExtension(const std::string& path, const std::string& extension) const override;
    void CreateTempFolder(const std::string& at) override
    {
        temp_ = at.empty() ? TempFolder::Create() : TempFolder::CreateAt(at);
    }
    void RemoveTempFolder() override
    {
        if (temp_) {
            temp_->RemoveIfEmpty();
        }
        temp_.reset();
    }
    void ConfigureColours(bool enabled, std::span<const uint8_t> displayProfile) override
    {
        pool_.SetColours(enabled, std::vector<uint8_t>(displayProfile.begin(), displayProfile.end()));
    }

  private:
    worker::WorkerPool& pool_;
    int timeoutSeconds_;
    // The folder the workers extract archive members into, made and removed with the session.
    std::optional<TempFolder> temp_;
};

} // namespace lumo
