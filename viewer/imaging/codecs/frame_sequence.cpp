// The animated AVIF and JPEG XL readers chosen by the file's bytes, from the module of their
// decoders.
#include "viewer/imaging/codecs/codecs_internal.h"
#include "viewer/imaging/codecs/heavy_module.h"

namespace lumo {

std::unique_ptr<FrameSequence> OpenFrameSequence(Bytes bytes)
{
    if (codec::LooksLikeAvifSequence(bytes))
        return codec::CallHeavy<&codec::HeavyCodecs::openAvifSequence>(bytes);
    if (codec::LooksLikeJxl(bytes))
        return codec::CallHeavy<&codec::HeavyCodecs::openJxlAnimation>(bytes);
    return nullptr;
}

bool LooksLikeFrameSequence(Bytes head)
{
    // Only a JPEG XL's basic info tells an animation, and reading it takes the library.
    return codec::LooksLikeAvifSequence(head) ||
           (codec::LooksLikeJxl(head) && codec::CallHeavy<&codec::HeavyCodecs::looksLikeJxlAnimation>(head));
}

} // namespace lumo
