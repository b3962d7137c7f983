#include "viewer/picture/in_process_decode.h"

#include "platform/platform.h"
#include "viewer/worker/animation_facts.h"

namespace lumo {

AheadRead InProcessDecode::ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const
{
    AheadRead read;
    if (ask.readPlugins && !ask.whole) {
        if (std::optional<PluginPicture> picture = ask.readPlugins(ask.path)) {
            read.bitmap = std::move(picture->bitmap);
            read.plugin = picture->facts;
            return read;
        }
    }
    // Pages and frames are the window's to read, through their own routes.
    if (!ask.whole && ((ask.codecsRead && !ask.codecsRead(ask.path)) || ReadAsSeveralPictures(ask.path))) {
        read.passedOver = true;
        return read;
    }
    read.bitmap =
        DecodeShownFile(decoders_, &colours_, ask.path,
                        DecodeOptions{.shown = ask.whole ? ShownSize() : ask.shown, .cancel = &cancel});
    return read;
}

Opened InProcessDecode::Open(const OpenAsk& ask, PictureCache& cache, const std::atomic<bool>*)
{
    const Imaging imaging{session_.plugins(), session_.tempFolder(), &cache, &colours_, ask.shown, decoders_};
    ViewerSettings settings = ask.settings;
    state_.SubIndex = ask.subIndex;
    Opened opened;
    opened.picture = LoadPicture(imaging, opened.facts.record, ask.entry, settings, state_, ask.direction);
    PictureFacts& facts = opened.facts;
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
    return [this, checkExtensions = std::move(checkExtensions)](const std::string& path) {
        // The plug-in's clipboard text is for when its picture is shown, not now.
        const HostClipboardCapture capture;
        std::optional<PluginPicture> picture =
            ReadPluginPicture(session_.plugins(), path, checkExtensions(), &colours_);
        if (picture) {
            picture->facts.clipboard = capture.text();
        }
        return picture;
    };
}

void InProcessDecode::ApplyExif(const std::string& path, const PictureFacts&, ViewerSettings& settings)
{
    ApplyExifOrientation(path, settings, state_.FileBytes);
}

} // namespace lumo
