#include "viewer/picture/worker_decode.h"

#include "platform/platform.h"

namespace lumo {

AheadRead WorkerDecode::ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const
{
    worker::DecodeRequest request;
    request.path = ask.path;
    request.entry = WidePath(ask.path);
    request.purpose = ask.whole ? worker::Purpose::Whole : worker::Purpose::ReadAhead;
    request.shown = ask.whole ? std::nullopt : ask.rule;
    request.settings = worker::LoaderSettingsOf(ask.settings);
    worker::DecodeResult result =
        pool_.Decode(std::move(request), timeoutSeconds_, &cancel, worker::Lane::ReadAhead);
    AheadRead read;
    const worker::DecodeAnswer& answer = result.answer;
    switch (answer.status) {
    case worker::Status::Several:
    case worker::Status::PassedOver:
        read.passedOver = true;
        break;
    case worker::Status::Decoded:
        read.bitmap = std::move(result.bitmap);
        if (answer.pluginModule) {
            read.plugin = PluginFacts{answer.record, answer.frame, answer.hasAlpha, *answer.pluginModule,
                                      answer.clipboard};
        }
        break;
    case worker::Status::NoPicture:
    case worker::Status::Cancelled:
    case worker::Status::Failed:
        break;
    }
    return read;
}

} // namespace lumo
