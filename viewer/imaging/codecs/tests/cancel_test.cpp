#include <gtest/gtest.h>

#include <atomic>

#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

class CancelledDecodes : public test::ScratchTest {};

// The decoders of large pictures stop on the flag they are handed, and only while it is set.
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
        const DecodeOptions watched{.shown = {}, .cancel = &cancelled};
        EXPECT_TRUE(DecodeFile(Path(file), watched));
        cancelled = true;
        EXPECT_FALSE(DecodeFile(Path(file), watched));
        EXPECT_FALSE(DecodeBytes(Bytes(test::ReadBytes(Path(file))), watched));
        EXPECT_TRUE(DecodeFile(Path(file))); // a decode handed no flag is never cancelled
    }
}

} // namespace
} // namespace lumo
