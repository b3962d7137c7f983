// The picture service reading in this process, for the tests, benchmarks and fuzz targets; the
// viewer's program reads through its workers and never links this.
#include "viewer/picture/in_process_decode.h"
#include "viewer/picture/picture_service.h"

namespace lumo {

PictureService::PictureService() : PictureService(std::make_unique<InProcessDecode>(), nullptr, 0) {}

PictureService::PictureService(std::span<const DecoderEntry> decoders)
    : PictureService(std::make_unique<InProcessDecode>(decoders), nullptr, 0)
{
}

const PluginList& PictureService::plugins() const
{
    static const PluginList none;
    return inProcess_ && port_ == inProcess_.get()
               ? static_cast<const InProcessDecode&>(*inProcess_).plugins()
               : none;
}

} // namespace lumo
