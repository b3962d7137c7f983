/*
 * Reads pictures in the calling process: reading ahead tries the plug-ins first and then the codec
 * decoders, while opening goes through LoadPicture with the same decoders and colours. Open works
 * on state_, which carries the index and the file's bytes from one step to the next; ApplyExif
 * reads those bytes later, and Release drops them. ReadAhead leaves state_ alone, so reading a
 * neighbour does not disturb the steps through the shown file.
 */
#include "viewer/picture/in_process_decode.h"

#include "platform/platform.h"
#include "viewer/worker/animation_facts.h"

namespace lumo {

AheadRead InProcessDecode::ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const
{
    AheadRead read;
    std::optional<PluginOffer> offered;
    if (ask.readPlugins && !ask.whole) {
        PluginReading reading = ask.readPlugins(ask.path);
        if (reading.picture) {
            read.bitmap = std::move(reading.picture->bitmap);
            read.plugin = reading.picture->facts;
            return read;
        }
        offered = reading.stopped;
    }
    // Pages and frames are the window's to read, through their own routes; its open goes on from
    // where the offer to the plug-ins stopped.
    if (!ask.whole && ((ask.codecsRead && !ask.codecsRead(ask.path)) || ReadAsSeveralPictures(ask.path))) {
        read.passedOver = true;
        read.pluginOffer = offered;
        return read;
    }
    // A whole picture is asked for with an empty ShownSize, so no shown size limits it; `cancel`
    // reaches only this decode, not the plug-in call above.
    read.bitmap =
        DecodeShownFile(decoders_, &colours_, ask.path,
                        DecodeOptions{.shown = ask.whole ? ShownSize() : ask.shown, .cancel = &cancel});
    return read;
}

Opened InProcessDecode::Open(const OpenAsk& ask, PictureCache& cache, const std::atomic<bool>*)
{
    const Imaging imaging{session_.plugins(), session_.tempFolder(), &cache, &colours_, ask.shown, decoders_};
    // Changes LoadPicture makes to the settings stay in this copy; only Rotation and Mirror go
    // back, as facts.turn.
    ViewerSettings settings = ask.settings;
    state_.SubIndex = ask.subIndex;
    Opened opened;
    opened.picture = LoadPicture(imaging, opened.facts.record, ask.entry, settings, state_, ask.direction);
    PictureFacts& facts = opened.facts;
    // Read back after the load, as the index can differ from the one asked: -1 asks for the last.
    facts.SubIndex = state_.SubIndex;
    facts.LastSubIndex = state_.LastSubIndex;
    facts.HasAlpha = state_.HasAlpha;
    facts.Frame = state_.Frame;
    facts.MemberName = state_.MemberName;
    facts.turn = ViewTurn{settings.Rotation, settings.Mirror};
    if (state_.FileBytes) {
        facts.animation = ReadAnimationFacts(*state_.FileBytes, state_.SubIndex);
    }
    return opened;
}

bool InProcessDecode::PluginsNameExtension(const std::string&, const std::string& extension) const
{
    const PluginList& plugins = session_.plugins();
    for (size_t i = 0; i < plugins.size(); ++i) {
        if (PluginAcceptsExtension(extension, plugins[i])) {
            return true;
        }
    }
    return false;
}

PluginRead InProcessDecode::AheadPluginReader(std::function<bool()> checkExtensions) const
{
    // Captures `this`, so it must not be called once this object is gone; the extension check is
    // asked anew at each call.
    return [this, checkExtensions = std::move(checkExtensions)](const std::string& path) {
        // The plug-in's clipboard text is for when its picture is shown, not now.
        const HostClipboardCapture capture;
        PluginReading reading = ReadPluginPicture(session_.plugins(), path, checkExtensions(), &colours_);
        if (reading.picture) {
            reading.picture->facts.clipboard = capture.text();
        }
        return reading;
    };
}

void InProcessDecode::ApplyExif(const std::string& path, const PictureFacts&, ViewerSettings& settings)
{
    ApplyExifOrientation(path, settings, state_.FileBytes);
}

} // namespace lumo
