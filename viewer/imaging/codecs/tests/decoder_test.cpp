// Decoder objects against the decoders they stand in front of: the same pixels, frames and facts,
// whichever is asked first.
#include <cstring>

#include "viewer/imaging/codecs/decoder_table.h"
#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The buffer is const and reference-counted, so one read of the file serves the whole-file decode
// and each decoder opened on it.
SharedBytes Share(const fs::path& path)
{
    return std::make_shared<const std::vector<uint8_t>>(test::ReadBytes(path));
}

// The decoder object of the first entry that takes the bytes, as the whole-file decode picks.
std::unique_ptr<Decoder> Open(const SharedBytes& bytes)
{
    for (const DecoderEntry& entry : DecoderEntries()) {
        // Entries without a create function are passed over before their sniff is asked, so table
        // order decides among the rest.
        if (entry.create && entry.sniff(Bytes(*bytes)))
            return entry.create(bytes);
    }
    return nullptr;
}

// Compares sizes first: 2 x 8 and 4 x 4 hold equally many pixels, and memcmp takes its length from
// a alone, so it must not run on bitmaps of different shape.
bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.sizeBytes()) == 0;
}

TEST(DecoderObjects, StillsGiveWhatTheWholeFileDecodeGives)
{
    const struct {
        fs::path file;
        int depth;
    } cases[] = {
        {test::TestData() / "bmpsuite" / "g" / "pal8.bmp", 8},
        {test::TestData() / "pngsuite" / "png" / "basn6a08.png", 32},
        {test::TestData() / "pngsuite" / "png" / "g04n2c08.png", 24},     // gAMA: a colour description
        {test::TestData() / "avif-orientation" / "kimono.crop.avif", -1}, // cut to its clean aperture
        {fs::path(LUMO_SOURCE_DIR) / "fuzz" / "corpus" / "tiff" / "pages3.tif", 8}, // whole, in memory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const SharedBytes bytes = Share(c.file);
        const std::optional<Bitmap> whole = DecodeBytes(Bytes(*bytes));
        ASSERT_TRUE(whole);
        // Each pass opens a fresh decoder on the same bytes, once asking size and orientation
        // before Decode and once after, so an answer that depends on an earlier decode, or a
        // decode upset by an earlier question, shows up.
        for (const bool factsFirst : {true, false}) {
            std::unique_ptr<Decoder> decoder = Open(bytes);
            ASSERT_TRUE(decoder);
            Size size;
            uint32_t orientation = 0;
            if (factsFirst)
                size = decoder->size(), orientation = decoder->orientation();
            std::optional<DecodedFrame> frame = decoder->Decode(0);
            ASSERT_TRUE(frame);
            if (!factsFirst)
                size = decoder->size(), orientation = decoder->orientation();
            EXPECT_TRUE(SamePixels(frame->bitmap, *whole));
            EXPECT_EQ(size, (Size{whole->width(), whole->height()}));
            EXPECT_EQ(orientation, whole->orientation());
            // A bitmap may carry a description that is empty; the decoder has to report that as
            // null, just like none at all.
            EXPECT_EQ(decoder->colour() != nullptr, whole->colour() && !whole->colour()->empty());
            EXPECT_EQ(frame->hasAlpha, !whole->knownOpaque());
            // A depth of -1 leaves the check out, and TIFF is left out by its extension; page
            // depths are compared in the next test.
            if (c.depth != -1 && c.file.extension() != ".tif") {
                EXPECT_EQ(frame->depth, c.depth);
            }
        }
    }
}

TEST(DecoderObjects, TiffPagesFromBytesAndFromThePath)
{
    const fs::path path = fs::path(LUMO_SOURCE_DIR) / "fuzz" / "corpus" / "tiff" / "pages3.tif";
    const SharedBytes bytes = Share(path);
    const DecoderEntry* tiff = EntryFor(DecoderEntries(), FormatId::Tiff);
    ASSERT_TRUE(tiff && tiff->create && tiff->createFile);
    // One decoder reads through the path and the other from memory; both stay open over the loop,
    // so later pages come from objects that have already decoded earlier ones.
    const std::unique_ptr<Decoder> fromPath = tiff->createFile(path.string());
    const std::unique_ptr<Decoder> fromBytes = tiff->create(bytes);
    ASSERT_EQ(fromPath->count(), 3);
    ASSERT_EQ(fromBytes->count(), 3);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const std::optional<DecodedFrame> want = PickTiffPage(Bytes(*bytes), page);
        ASSERT_TRUE(want);
        for (Decoder* decoder : {fromPath.get(), fromBytes.get()}) {
            const std::optional<DecodedFrame> got = decoder->Decode(page);
            ASSERT_TRUE(got);
            EXPECT_TRUE(SamePixels(got->bitmap, want->bitmap));
            EXPECT_EQ(got->depth, want->depth);
        }
    }
    // Pages count from 0, so with three pages the last valid index is 2.
    EXPECT_FALSE(fromBytes->Decode(3)) << "past the last page";
}

} // namespace
} // namespace lumo
