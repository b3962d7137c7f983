/*
 * Round-trips the test card through the external JPEG XR encoder and compares the decoded picture
 * with the card.
 */
#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

class JxrReader : public test::ScratchTest {};

TEST_F(JxrReader, LosslessFileDecodesToItsSource)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    // TrueColor keeps ImageMagick from writing a palette BMP.
    Run("convert card.ppm -type TrueColor BMP3:card.bmp");
    Run("JxrEncApp -i card.bmp -o card.jxr -q 1");
    const auto bmp = DecodeFile(Path("card.jxr"));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width(), 64);
    EXPECT_EQ(bmp->height(), 48);
    EXPECT_LE(test::DifferenceFromCard(*bmp), 1);
    auto bytes = test::ReadBytes(Path("card.jxr"));
    // Cut to 40 bytes, the file must give nothing, not a partial picture.
    EXPECT_FALSE(DecodeBytes(Bytes(bytes.data(), 40)));
}

} // namespace
} // namespace lumo
