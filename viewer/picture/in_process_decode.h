// The picture layer's files read through the imaging loader in this process, with its own
// plug-in session and colour management: the tests, fuzz targets and benchmarks read this way.
#pragma once

#include <memory>

#include "viewer/imaging/codecs/decoder_table.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/loader.h"
#include "viewer/picture/decode_port.h"
#include "viewer/picture/plugin_session.h"
#include "viewer/worker/whole_picture.h"

namespace lumo {

class InProcessDecode : public DecodePort {
  public:
    // Decodes through `decoders` (the tests' counting ones, or the codec layer's), every picture
    // converted with its colour management.
    explicit InProcessDecode(std::span<const DecoderEntry> decoders = DecoderEntries()) : decoders_(decoders)
    {
    }
    AheadRead ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const override;
    Opened Open(const OpenAsk& ask, PictureCache& cache, const std::atomic<bool>* cancel = nullptr) override;
    std::optional<Bitmap> DecodeWhole(const std::string& path) override
    {
        return UprightWhole(decoders_, &colours_, path);
    }
    void ApplyExif(const std::string& path, const PictureFacts& facts, ViewerSettings& settings) override;
    void Release() override { state_.FileBytes.reset(); }
    bool HasPlugins() const override { return !session_.plugins().empty(); }
    bool PluginsNameExtension(const std::string& path, const std::string& extension) const override;
    void LoadPlugins(const std::string& programFolder, const std::string& iniPath,
                     const std::string& userFolder) override
    {
        session_.LoadPlugins(programFolder, iniPath, userFolder);
    }
    void UnloadPlugins() override { session_.UnloadPlugins(); }
    void CreateTempFolder(const std::string& at) override { session_.CreateTempFolder(at); }
    void RemoveTempFolder() override { session_.RemoveTempFolder(); }
    void ConfigureColours(bool enabled, std::span<const uint8_t> displayProfile) override
    {
        colours_.Configure(enabled, displayProfile);
    }
    PluginRead AheadPluginReader(std::function<bool()> checkExtensions) const override;

    const PluginList& plugins() const { return session_.plugins(); }

  private:
    ColourManagement colours_;
    std::span<const DecoderEntry> decoders_;
    PluginSession session_;
    PictureState state_; // the shown file's, between its steps
};

} // namespace lumo
