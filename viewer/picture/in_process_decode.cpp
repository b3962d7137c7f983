#include "viewer/picture/in_process_decode.h"

#include "viewer/imaging/loader.h"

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
    if (!ask.whole &&
        ((ask.codecsRead && !ask.codecsRead(ask.path)) || ReadAsSeveralPictures(codecs_, ask.path))) {
        read.passedOver = true;
        return read;
    }
    read.bitmap = codecs_.DecodeFile(
        ask.path, DecodeOptions{.shown = ask.whole ? ShownSize() : ask.shown, .cancel = &cancel});
    return read;
}

} // namespace lumo
