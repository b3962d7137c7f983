#include "viewer/imaging/codecs/tests/reference_decode.h"

namespace lumo {
namespace {

class ColourDescriptions : public test::ScratchTest {};

// What the newer formats say of their colours is handed on untouched beside the pixels: an AVIF's
// coded primaries, transfer and matrix, the ICC profile of a HEIF (heif-enc writes no coded colours
// of its own) and of a JPEG XL.
TEST_F(ColourDescriptions, KeptBesideThePixels)
{
    ASSERT_FALSE(test::MakeCardPng(scratch_.Path(), "card.png", false).empty());
    Run("convert card.png -profile /usr/share/color/icc/ghostscript/srgb.icc PNG24:icc.png");
    Run("avifenc -s 10 --cicp 9/16/9 card.png out.avif && heif-enc -q 80 -o out.heic icc.png && "
        "cjxl -d 1 card.png out.jxl");
    const struct {
        const char* file;
        bool nclx;
        uint16_t primaries, transfer, matrix;
        bool icc;
    } cases[] = {
        {"out.avif", true, 9, 16, 9, false},
        {"out.heic", false, 0, 0, 0, true},
        {"out.jxl", false, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<Bitmap> bitmap = DecodeBytes(Bytes(test::ReadBytes(Path(c.file))));
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(bitmap->colour());
        const ColourDescription& colour = *bitmap->colour();
        EXPECT_EQ(colour.hasNclx, c.nclx);
        if (c.nclx) {
            EXPECT_EQ(colour.primaries, c.primaries);
            EXPECT_EQ(colour.transfer, c.transfer);
            EXPECT_EQ(colour.matrix, c.matrix);
        }
        EXPECT_EQ(!colour.icc.empty(), c.icc);
    }
}

} // namespace
} // namespace lumo
