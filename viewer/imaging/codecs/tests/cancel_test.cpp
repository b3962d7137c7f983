#include <gtest/gtest.h>

#include <atomic>

#include "viewer/imaging/codecs/cancel.h"
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

class CancelledDecodes : public test::ScratchTest {};

// The decoders of large pictures stop on the flag of the thread's scope, and only there.
TEST_F(CancelledDecodes, GiveNoPictureWhileTheFlagIsSet)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    const char* files[] = {"card.jpg", "card.png", "interlaced.png", "card.tif", "tiled.tif"};
    Run("convert card.ppm card.jpg && convert card.ppm card.png && "
        "convert card.ppm -interlace PNG interlaced.png && convert card.ppm -compress lzw card.tif && "
        "tiffcp -t -w 16 -l 16 card.tif tiled.tif");
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::atomic<bool> cancelled{false};
        {
            const CancelScope scope(cancelled);
            EXPECT_TRUE(DecodeWithWic(Path(file)));
            cancelled = true;
            EXPECT_FALSE(DecodeWithWic(Path(file)));
            EXPECT_TRUE(DecodeCancelled());
        }
        EXPECT_FALSE(DecodeCancelled()); // the scope is gone: nothing is cancelled
        EXPECT_TRUE(DecodeWithWic(Path(file)));
    }
}

} // namespace
} // namespace lumo
