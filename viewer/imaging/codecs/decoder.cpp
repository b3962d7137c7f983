/*
 * Answers questions about a picture from frame 0, decoding at most once to learn them. The size,
 * colour and orientation getters decode that frame if no facts are held yet, while an earlier
 * successful decode of it has already filled them in. Whichever comes first fixes the facts for
 * the decoder's lifetime.
 */
#include "viewer/imaging/codecs/decoder.h"

#include <utility>

namespace lumo {

void Decoder::Learned(const DecodedFrame& frame)
{
    if (facts_)
        return;
    const Bitmap& bitmap = frame.bitmap;
    Learnt facts;
    // The full size, so a frame decoded smaller still reports the coded dimensions.
    facts.size = Size{bitmap.fullWidth(), bitmap.fullHeight()};
    if (bitmap.colour() && !bitmap.colour()->empty())
        facts.colour = std::make_shared<const ColourDescription>(*bitmap.colour());
    facts.orientation = bitmap.orientation();
    facts_ = std::move(facts);
}

void Decoder::Learn()
{
    if (facts_)
        return;
    first_ = DecodeFrame(0, {});
    // A failed decode stores default facts, so the getters can dereference and do not try again.
    if (first_)
        Learned(*first_);
    else
        facts_ = Learnt{};
}

Size Decoder::size()
{
    Learn();
    return facts_->size;
}

int Decoder::count()
{
    if (!count_)
        count_ = CountFrames();
    return *count_;
}

const ColourDescription* Decoder::colour()
{
    Learn();
    return facts_->colour.get();
}

uint32_t Decoder::orientation()
{
    Learn();
    return facts_->orientation;
}

std::optional<DecodedFrame> Decoder::Decode(int index, const DecodeOptions& options)
{
    if (index < 0)
        return std::nullopt;
    // The frame kept from learning the facts stands in only for a plain whole decode.
    if (index == 0 && first_ && !options.shown) {
        std::optional<DecodedFrame> kept = std::move(first_);
        // Moving from an optional leaves it engaged; without the reset a second call would return
        // the emptied frame.
        first_.reset();
        return kept;
    }
    std::optional<DecodedFrame> frame = DecodeFrame(index, options);
    if (frame && index == 0)
        Learned(*frame);
    return frame;
}

std::optional<DecodedFrame> StillFrame(std::optional<Bitmap> bitmap, int depth)
{
    if (!bitmap)
        return std::nullopt;
    DecodedFrame frame;
    frame.info.width = bitmap->fullWidth();
    frame.info.height = bitmap->fullHeight();
    // Read before the bitmap is moved out below.
    frame.hasAlpha = !bitmap->knownOpaque();
    frame.depth = depth;
    frame.bitmap = std::move(*bitmap);
    return frame;
}

} // namespace lumo
