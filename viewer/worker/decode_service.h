// Inside a worker: from a decode request to the imaging loader's answer.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>

#include "platform/unique_fd.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/loader.h"
#include "viewer/worker/protocol.h"

namespace lumo::worker {

class DecodeService {
  public:
    // Loads the plug-ins in the viewer's order from the start-up message's folders.
    explicit DecodeService(const StartMessage& start);
    ~DecodeService();
    DecodeService(const DecodeService&) = delete;
    DecodeService& operator=(const DecodeService&) = delete;

    // The loaded plug-ins' file-name filters, in load order (see PluginFilterText).
    std::vector<std::u16string> PluginFilters() const;

    // Colour management as the viewer has it: on or off, and the display's profile (empty: sRGB).
    void ConfigureColours(bool enabled, std::span<const uint8_t> displayProfile);

    // Decodes one request; `pixels` receives the sealed rows when the answer has a picture.
    // `cancel` is set by the channel's reader when the viewer no longer wants the picture.
    DecodeAnswer Decode(const DecodeRequest& request, int fileFd, const std::atomic<bool>& cancel,
                        UniqueFd& pixels);

  private:
    // The loader's picture of the request, its state kept for the next request of the file.
    std::optional<Bitmap> Show(const DecodeRequest& request, int fileFd, DecodeAnswer& answer);
    // One picture of the file read ahead, or the answer's status says why none.
    std::optional<Bitmap> ReadAhead(const DecodeRequest& request, const std::atomic<bool>& cancel,
                                    DecodeAnswer& answer);

    // The answer's facts of the picture the loader made (its state and the turn it set).
    void Describe(const DecodeRequest& request, const ViewerSettings& settings, const PictureState& state,
                  DecodeAnswer& answer) const;

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lumo::worker
