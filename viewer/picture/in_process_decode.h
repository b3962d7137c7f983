// The picture layer's files read through the imaging loader in this process: the plug-ins as the
// session loaded them and the read policy offers them, then the codec layer.
#pragma once

#include "viewer/imaging/codec_port.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/loader.h"
#include "viewer/picture/decode_port.h"
#include "viewer/picture/plugin_session.h"

namespace lumo {

class InProcessDecode : public DecodePort {
  public:
    // Everything given outlives this.
    InProcessDecode(const CodecPort& codecs, const PluginSession& session, const ColourManagement& colours)
        : codecs_(codecs), session_(session), colours_(colours)
    {
    }
    AheadRead ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const override;
    Opened Open(const OpenAsk& ask, PictureCache& cache) override;
    std::optional<Bitmap> DecodeWhole(const std::string& path) override { return codecs_.DecodeFile(path); }
    void ApplyExif(const std::string& path, const PictureFacts& facts, ViewerSettings& settings) override;
    void Release() override { state_.FileBytes.reset(); }
    bool HasPlugins() const override { return !session_.plugins().empty(); }
    bool PluginsNameExtension(const std::string& path, const std::string& extension) const override;

  private:
    const CodecPort& codecs_;
    const PluginSession& session_;
    const ColourManagement& colours_;
    PictureState state_; // the shown file's, between its steps
};

} // namespace lumo
