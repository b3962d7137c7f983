// Any bytes as a JPEG XL: the still decoder (turned upright, its black joined to its inks), and
// when they pass for an animation, its frames in order and by a jump back; the read-ahead's quick
// look must know it for one.
#include "viewer/imaging/codecs/heavy/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lumo::Bytes bytes(data, size);
    if (const auto still = lumo::codec::heavy::DecodeJxl(bytes)) {
        const auto* colour = still->colour();
        if (colour && !colour->cmyk.empty() && colour->cmyk.size() != still->sizeBytes())
            __builtin_trap();
    }
    const bool animated = lumo::codec::heavy::LooksLikeJxlAnimation(bytes);
    if (std::unique_ptr<lumo::FrameSequence> frames = lumo::codec::heavy::OpenJxlAnimation(bytes)) {
        if (!animated)
            __builtin_trap();
        for (int asked : {0, 1, 0, -1})
            (void)frames->Frame(lumo::WrapFrame(asked, frames->FrameCount()));
        if (frames->Frame(frames->FrameCount())) // past the last: refused
            __builtin_trap();
    }
    return 0;
}
