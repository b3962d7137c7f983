/*
 * Turns the picture layer's asks into requests to a pool of decode workers, and the workers'
 * answers into pictures and facts. Reading ahead and opening use separate lanes of the pool. An
 * open first takes from the cache what reading ahead left for the file, and asks a worker only
 * when that settles nothing.
 */
#include "viewer/picture/worker_decode.h"

#include <algorithm>

#include "platform/platform.h"

namespace lumo {
namespace {

PictureFacts FactsOf(const worker::DecodeAnswer& answer)
{
    PictureFacts facts;
    facts.record = answer.record;
    facts.SubIndex = answer.subIndex;
    facts.LastSubIndex = answer.lastSubIndex;
    facts.HasAlpha = answer.hasAlpha;
    facts.Frame = answer.frame;
    facts.MemberName = answer.memberName;
    // The picture's own turn may be missing and then stays unset in the facts, while the EXIF turn
    // is filled in for every answer, so ApplyExif can read it unchecked.
    if (answer.turn) {
        facts.turn = ViewTurn{answer.turn->rotation, answer.turn->mirror};
    }
    facts.exifTurn = ViewTurn{answer.exifTurn.rotation, answer.exifTurn.mirror};
    facts.clipboard = answer.clipboard;
    facts.animation = answer.animation;
    return facts;
}

worker::DecodeRequest RequestFor(const std::string& path, const ViewerSettings& settings)
{
    worker::DecodeRequest request;
    request.path = path;
    // A default for callers that know only a path; Open puts the entry it was asked for in its
    // place.
    request.entry = WidePath(path);
    request.settings = worker::LoaderSettingsOf(settings);
    return request;
}

} // namespace

AheadRead WorkerDecode::ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const
{
    worker::DecodeRequest request = RequestFor(ask.path, ask.settings);
    // A whole read goes without the display rule, so the picture is not made for one particular
    // view.
    request.purpose = ask.whole ? worker::Purpose::Whole : worker::Purpose::ReadAhead;
    request.shown = ask.whole ? std::nullopt : ask.rule;
    request.activeClient = ask.activeClient;
    worker::DecodeResult result =
        pool_.Decode(std::move(request), timeoutSeconds_, &cancel, worker::Lane::ReadAhead);
    AheadRead read;
    const worker::DecodeAnswer& answer = result.answer;
    // Passed over and failed must stay apart: a file passed over is still open to a later decode,
    // so it carries the plug-in offer along. A failed or cancelled one returns with neither bitmap
    // nor mark.
    switch (answer.status) {
    case worker::Status::Several:
    case worker::Status::PassedOver:
        read.passedOver = true;
        read.pluginOffer = answer.pluginOffer;
        break;
    case worker::Status::Decoded:
        read.bitmap = std::move(result.bitmap);
        if (answer.pluginModule) {
            read.plugin = PluginFacts{answer.record, answer.frame, answer.hasAlpha, *answer.pluginModule,
                                      answer.clipboard};
        }
        // Open takes a picture read ahead only when bitmap and facts are both there, so a whole
        // read, which gets no facts, does not qualify.
        if (!ask.whole) {
            read.facts = FactsOf(answer);
        }
        break;
    case worker::Status::NoPicture:
    case worker::Status::Cancelled:
    case worker::Status::Failed:
        break;
    }
    return read;
}

Opened WorkerDecode::Open(const OpenAsk& ask, PictureCache& cache, const std::atomic<bool>* cancel)
{
    const std::string path = NativePath(ask.entry);
    Opened opened;
    std::optional<PluginOffer> offeredAhead;
    // What was read ahead stands for the file's first picture only; a step to another page goes
    // straight to the worker.
    if (ask.firstOfFile) {
        if (std::optional<PictureAhead> ahead = cache.TakeAhead(path)) {
            // Read ahead, so its plug-ins were asked then; the open takes what came of it.
            if (ahead->bitmap && ahead->facts) {
                opened.picture = std::move(ahead->bitmap);
                opened.facts = std::move(*ahead->facts);
                return opened;
            }
            // A failure ahead is final for this open: asking again could mean sitting through the
            // same time limit twice.
            if (ahead->failed && !ahead->passedOver) {
                opened.facts.record.width = kPictureUnsupported;
                return opened;
            }
            // With the earlier offer in the request, a plug-in that declined the file ahead is not
            // offered it a second time by this open.
            offeredAhead = ahead->pluginOffer;
        }
    }
    worker::DecodeRequest request = RequestFor(path, ask.settings);
    request.entry = ask.entry;
    request.subIndex = ask.subIndex;
    request.direction = ask.direction;
    request.shown = ask.rule;
    request.activeClient = ask.activeClient;
    request.pluginsFrom = offeredAhead;
    worker::DecodeResult result =
        pool_.Decode(std::move(request), timeoutSeconds_, cancel, worker::Lane::Shown);
    // Facts are taken over whatever the status, so the caller gets a record for a failed file too;
    // only the picture depends on success.
    opened.facts = FactsOf(result.answer);
    if (result.answer.status == worker::Status::Decoded) {
        opened.picture = std::move(result.bitmap);
    }
    return opened;
}

std::optional<Bitmap> WorkerDecode::DecodeWhole(const std::string& path)
{
    worker::DecodeRequest request = RequestFor(path, ViewerSettings{});
    request.purpose = worker::Purpose::Whole;
    worker::DecodeResult result = pool_.Decode(std::move(request), timeoutSeconds_);
    if (result.answer.status != worker::Status::Decoded) {
        return std::nullopt;
    }
    return std::move(result.bitmap);
}

bool WorkerDecode::PluginsNameExtension(const std::string& path, const std::string& extension) const
{
    // No answer from the pool counts as no plug-in naming the extension.
    const std::optional<worker::PluginFilters> filters =
        pool_.Filters(NativePath(PathFolder(WidePath(path))), timeoutSeconds_);
    if (!filters) {
        return false;
    }
    if (!filters->complete) {
        return true; // the read-ahead's worker decides for the filters it was not told of
    }
    // The extension is folded once, before the loop over the filters; empty filter texts are
    // skipped and never match.
    std::u16string folded = WidePath(extension);
    for (char16_t& c : folded) {
        c = FoldCase(c);
    }
    return std::any_of(filters->filters.begin(), filters->filters.end(), [&](const std::u16string& text) {
        return !text.empty() && FiltersNameExtension(text, folded);
    });
}

// The path goes unused because the worker already sent the turn with the facts. Rotation and
// mirror are both overwritten, so earlier values do not survive while the Exif setting is on.
void WorkerDecode::ApplyExif(const std::string&, const PictureFacts& facts, ViewerSettings& settings)
{
    if (!settings.Exif) {
        return;
    }
    settings.Rotation = facts.exifTurn.rotation;
    settings.Mirror = facts.exifTurn.mirror;
}

} // namespace lumo
