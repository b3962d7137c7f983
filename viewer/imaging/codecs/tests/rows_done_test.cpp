// Decoders telling of the rows they have finished while they go on with the rest.
#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

class RowsDoneTest : public test::ScratchTest {};

// JPEG's RGB route and PNG's rows in order tell the thread's watcher of rows as they are finished,
// in bands from the top that cover the whole picture, with the file's colours, and let the sink
// settle before the picture leaves the decoder. JPEG's inks and PNG's interlaced passes tell of
// nothing: their rows are final only at the end.
TEST_F(RowsDoneTest, FinishedRowsAreToldInBandsFromTheTop)
{
    struct Recorder : RowSink {
        std::vector<std::pair<int, int>> bands;
        const uint8_t* pixels = nullptr;
        size_t iccSize = 0;
        int settles = 0;
        void Rows(uint8_t* at, int, const ColourDescription& colour, int first, int end) override
        {
            pixels = at;
            iccSize = colour.icc.size();
            bands.emplace_back(first, end);
        }
        void Settle() override { ++settles; }
    };
    Run("convert -size 97x300 gradient:red-blue tall.ppm");
    Run("cjpeg -outfile tall.jpg tall.ppm");
    Run("convert tall.ppm -profile /usr/share/color/icc/ghostscript/a98.icc tagged.jpg");
    Run("convert tall.ppm -colorspace CMYK cmyk.jpg");
    Run("convert tall.ppm -profile /usr/share/color/icc/ghostscript/a98.icc tagged.png");
    Run("convert tall.ppm -interlace PNG interlaced.png");
    const struct {
        const char* file;
        Size shown; // 0 x 0: whole
        int height; // of the picture decoded; 0: no rows told
        bool tagged;
    } cases[] = {
        {"tall.jpg", {}, 300, false},         {"tagged.jpg", {}, 300, true},
        {"tagged.jpg", {40, 120}, 150, true}, // reduced to 1/2
        {"cmyk.jpg", {}, 0, false},           {"tagged.png", {}, 300, true},
        {"interlaced.png", {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Recorder recorder;
        std::optional<Bitmap> bitmap;
        DecodeOptions options{.shown = {}, .cancel = nullptr, .rows = &recorder};
        if (c.shown.width > 0)
            options.shown = [&](int, int) { return c.shown; };
        bitmap = DecodeFile(Path(c.file), options);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(recorder.settles, 1);
        if (c.height == 0) {
            EXPECT_TRUE(recorder.bands.empty());
            continue;
        }
        EXPECT_EQ(bitmap->height(), c.height);
        EXPECT_EQ(recorder.pixels, std::as_const(*bitmap).data());
        EXPECT_EQ(recorder.iccSize > 0, c.tagged);
        ASSERT_GE(recorder.bands.size(), 2u);
        int next = 0;
        for (const auto& [first, end] : recorder.bands) {
            EXPECT_EQ(first, next);
            EXPECT_GT(end, first);
            next = end;
        }
        EXPECT_EQ(next, c.height);
    }
    // A damaged scan settles the sink before the decoder lets go of its picture.
    auto bytes = test::ReadBytes(Path("tall.jpg"));
    for (size_t i = bytes.size() / 3; i < bytes.size(); ++i)
        bytes[i] = 0xFF;
    Recorder recorder;
    (void)DecodeBytes(Bytes(bytes), DecodeOptions{.shown = {}, .cancel = nullptr, .rows = &recorder});
    EXPECT_EQ(recorder.settles, 1);
}

} // namespace
} // namespace lumo
