// Any bytes as an AVIF: the still decoder, and when they pass for an image sequence, its frames
// in order and by a jump back.
#include "viewer/imaging/codecs/heavy/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lumo::Bytes bytes(data, size);
    (void)lumo::codec::heavy::DecodeAvif(bytes);
    if (std::unique_ptr<lumo::FrameSequence> frames = lumo::codec::heavy::OpenAvifSequence(bytes)) {
        for (int asked : {0, 1, 0, -1})
            (void)frames->Frame(lumo::WrapFrame(asked, frames->FrameCount()));
        if (frames->Frame(frames->FrameCount())) // past the last: refused
            __builtin_trap();
    }
    return 0;
}
