#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "viewer/imaging/bitmap.h"

using namespace lumo;

TEST(Bitmap, RefusesImpossibleSizes)
{
    EXPECT_FALSE(Bitmap::Create(0, 10));
    EXPECT_FALSE(Bitmap::Create(10, -1));
    EXPECT_FALSE(Bitmap::Create(60000, 60000)); // beyond the pixel budget, not an abort
    std::optional<Bitmap> b = Bitmap::Create(3, 2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->stride(), 12u);
    EXPECT_EQ(b->row(1) - b->row(0), 12);
    EXPECT_EQ(b->data()[23], 0); // zero-filled
}

TEST(Bitmap, AlphaAnalysisAndPremultiply)
{
    struct Case {
        uint8_t a0, a1;
        int meaningful;
    };
    // all 0 (a 24-bit source) and all 255 are opaque; a mix of the two, or a partial value, is not.
    const Case cases[] = {{0, 0, 0}, {255, 255, 0}, {0, 255, 1}, {128, 255, 1}, {128, 128, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        std::optional<Bitmap> b = Bitmap::Create(2, 1);
        b->data()[3] = c.a0;
        b->data()[7] = c.a1;
        EXPECT_EQ(AnalyseAlpha(*b), c.meaningful) << int(c.a0) << "," << int(c.a1);
    }
    // A large opaque picture whose one transparent pixel is the very last one; colour bytes of
    // every value must not count as alpha.
    std::optional<Bitmap> large = Bitmap::Create(3001, 7);
    for (size_t i = 0; i < large->sizeBytes(); ++i)
        large->data()[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(i);
    EXPECT_EQ(AnalyseAlpha(*large), 0);
    large->data()[large->sizeBytes() - 1] = 0;
    EXPECT_EQ(AnalyseAlpha(*large), 1);

    // A decoder's word that the picture is opaque spares the scan, and lasts only until someone
    // may write to the pixels; a clone keeps it.
    std::optional<Bitmap> marked = Bitmap::Create(2, 1);
    marked->data()[3] = marked->data()[7] = 255;
    marked->MarkOpaque();
    EXPECT_EQ(AnalyseAlpha(*marked), 0);
    EXPECT_TRUE(marked->Clone()->knownOpaque());
    marked->row(0)[3] = 0;
    EXPECT_FALSE(marked->knownOpaque());
    EXPECT_EQ(AnalyseAlpha(*marked), 1);

    std::optional<Bitmap> b = Bitmap::Create(2, 1);
    const uint8_t pixels[8] = {200, 100, 255, 128, 10, 20, 30, 255};
    std::copy(std::begin(pixels), std::end(pixels), b->data());
    PremultiplyAlpha(*b);
    const uint8_t expected[8] = {100, 50, 128, 128, 10, 20, 30, 255}; // 255*128/255 = 128, 200*128/255 = 100
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), b->data()));
}

// Pixels mapped from a file (another process's, in the viewer) behave as the heap kind does:
// writes stay private, a clone is a plain copy, a move hands the mapping on, and the last owner
// unmaps it.
TEST(Bitmap, AdoptedMappingIsOwnedAndPrivate)
{
    const int fd = ::memfd_create("bitmap-test", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const uint8_t file[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    ASSERT_EQ(::write(fd, file, sizeof file), static_cast<ssize_t>(sizeof file));
    void* pages = ::mmap(nullptr, sizeof file, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ASSERT_NE(pages, MAP_FAILED);

    std::optional<Bitmap> mapped = Bitmap::AdoptMapping(3, 2, pages, sizeof file);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->data(), pages);
    EXPECT_EQ(mapped->row(1)[0], 13);
    PremultiplyAlpha(*mapped);
    uint8_t inFile[24] = {};
    ASSERT_EQ(::pread(fd, inFile, sizeof inFile, 0), static_cast<ssize_t>(sizeof inFile));
    EXPECT_EQ(std::memcmp(inFile, file, sizeof file), 0); // copy on write: the file is untouched

    std::optional<Bitmap> copy = mapped->Clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->data(), mapped->data());
    EXPECT_EQ(std::memcmp(copy->data(), mapped->data(), 24), 0);

    Bitmap moved = std::move(*mapped);
    EXPECT_EQ(moved.data(), pages);
    mapped.reset();
    unsigned char resident = 0;
    EXPECT_EQ(::mincore(pages, 1, &resident), 0); // still mapped: the moved-to bitmap holds it
    moved = Bitmap{};
    // Unmapped with its last owner, on the thread that gives shared pages back.
    const auto unmapped = [&](void* at) {
        for (int i = 0; i < 500 && ::mincore(at, 1, &resident) == 0; ++i)
            ::usleep(10000);
        return ::mincore(at, 1, &resident) == -1;
    };
    EXPECT_TRUE(unmapped(pages));
    ::close(fd);

    // A mapping too small for the sides is refused and unmapped all the same.
    void* small = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(small, MAP_FAILED);
    EXPECT_FALSE(Bitmap::AdoptMapping(64, 64, small, 4096));
    EXPECT_TRUE(unmapped(small));
}
