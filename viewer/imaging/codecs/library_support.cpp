// What the adapters over the image libraries share, those in the module of the heavy decoders too.
#include <algorithm>
#include <cstring>
#include <thread>

#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {

bool FrameSequence::Reads(Bytes bytes) const
{
    // Compares contents, not addresses, so another copy of the same file matches.
    return std::ranges::equal(bytes, bytes_);
}

int WrapFrame(int index, int count)
{
    if (index == -1)
        return count - 1;
    // With 5 frames, -1 gives 4, while 5 and -2 both give 0.
    return index >= count || index < -1 ? 0 : index;
}

} // namespace lumo

namespace lumo::codec {

void AttachColour(Bitmap& bitmap, ColourDescription&& colour)
{
    if (!colour.empty())
        bitmap.SetColour(std::make_shared<const ColourDescription>(std::move(colour)));
}

void AttachColour(Bitmap& bitmap, const std::shared_ptr<const ColourDescription>& colour)
{
    // JxlAnimation hands the same description to each frame, null if no colour event came.
    if (colour && !colour->empty())
        bitmap.SetColour(colour);
}

bool IsCmykProfile(const std::vector<uint8_t>& icc)
{
    // The header names the profile's data space at bytes 16 to 19.
    return icc.size() >= 20 && std::memcmp(icc.data() + 16, "CMYK", 4) == 0;
}

int DecoderThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

DepthReducer::DepthReducer(int bits)
{
    // The clamp keeps max within 1 to 65535, so the division below never meets zero and v * 255
    // fits 32 bits.
    const uint32_t max = (uint32_t{1} << std::clamp(bits, 1, 16)) - 1;
    table_.resize(size_t{max} + 1);
    // Adding max / 2 rounds to nearest: at 10 bits, 512 becomes (130560 + 511) / 1023 = 128.
    for (uint32_t v = 0; v <= max; ++v)
        table_[v] = static_cast<uint8_t>((v * 255 + max / 2) / max);
}

} // namespace lumo::codec
