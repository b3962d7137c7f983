#include "viewer/picture/frame_source.h"

namespace lumo {

std::optional<LoadedFrame> PortFrameSource::LoadFrame(int& subIndex)
{
    // A frame that fails would otherwise fall through to the codec layer, which decodes the
    // file's first picture, and that would be composed in the failed frame's place. Closing the
    // gate for the step keeps the previous picture instead.
    OpenAsk ask = ask_;
    ask.settings = settings_;
    ask.settings.WICExt.assign(1, '\x01'); // matches no extension
    ask.subIndex = subIndex;
    ask.direction = 1;
    ask.firstOfFile = false;
    std::optional<Opened> early = ahead_ ? ahead_->Take(ask, true) : std::nullopt;
    Opened opened = early ? std::move(*early) : port_.Open(ask, cache_);
    if (ahead_ && opened.picture) {
        OpenAsk next = ask;
        next.subIndex = opened.facts.SubIndex + 1; // the file wraps it past the last
        ahead_->Start(next);
    }
    subIndex = opened.facts.SubIndex;
    record_ = opened.facts.record;
    // Exif handling may have changed the view's turn, as on any load.
    opened.facts.ApplyTurn(settings_);
    facts_.HasAlpha = opened.facts.HasAlpha;
    facts_.Frame = opened.facts.Frame;
    if (!opened.picture)
        return std::nullopt;
    return LoadedFrame{std::move(*opened.picture), opened.facts.Frame, opened.facts.HasAlpha};
}

} // namespace lumo
