/*
 * Exercises the sealed files from both ends: what SealPixels and SealBytes make must read back
 * unchanged, and descriptors that lack a seal or do not match their description must be refused.
 * Picture supplies bitmaps with known bytes, while File builds descriptors by hand, with chosen
 * lengths and seals that the sealing functions would not produce.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/fd_io.h"
#include "viewer/worker/shared_pixels.h"

using namespace lumo;
using namespace lumo::worker;

namespace {

Bitmap Picture(int width, int height)
{
    std::optional<Bitmap> b = Bitmap::Create(width, height);
    // Multiples of 7 repeat only after 256 bytes, so rows shifted by a few bytes would not compare
    // equal.
    for (size_t i = 0; i < b->sizeBytes(); ++i)
        b->data()[i] = static_cast<uint8_t>(i * 7);
    return std::move(*b);
}

// A memfd of `bytes` bytes carrying `seals`.
UniqueFd File(size_t bytes, int seals)
{
    // Without MFD_ALLOW_SEALING the kernel refuses to add seals.
    UniqueFd fd(::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_EQ(::ftruncate(fd.get(), static_cast<off_t>(bytes)), 0);
    if (seals != 0) {
        EXPECT_EQ(::fcntl(fd.get(), F_ADD_SEALS, seals), 0);
    }
    return fd;
}

} // namespace

TEST(SharedPixels, SealedPixelsMapBackAsTheSamePicture)
{
    // Marked as reduced from twice its size and as opaque, so both marks have to cross through the
    // meta.
    Bitmap source = Picture(37, 5);
    source.MarkReducedFrom(74, 10);
    source.MarkOpaque();
    PixelsMeta meta;
    const UniqueFd fd = SealPixels(source, meta);
    ASSERT_TRUE(fd);
    EXPECT_EQ(meta, (PixelsMeta{37, 5, 74, 10, true}));
    // The writer can no longer change what the reader checked.
    const uint8_t byte = 1;
    EXPECT_EQ(::pwrite(fd.get(), &byte, 1, 0), -1);
    EXPECT_EQ(::ftruncate(fd.get(), 4), -1);
    EXPECT_EQ(::mmap(nullptr, 4096, PROT_WRITE, MAP_SHARED, fd.get(), 0), MAP_FAILED);

    std::optional<Bitmap> mapped = MapSealedPixels(fd.get(), meta);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->width(), 37);
    EXPECT_EQ(mapped->fullWidth(), 74);
    EXPECT_TRUE(mapped->reduced());
    EXPECT_TRUE(mapped->knownOpaque());
    EXPECT_EQ(std::memcmp(mapped->data(), source.data(), source.sizeBytes()), 0);
}

TEST(SharedPixels, DescriptorsThatCouldChangeOrDoNotFitAreRefused)
{
    const int all = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    // 4 x 4 pixels of four bytes make the 64 bytes used below; 60 and 68 are one pixel off.
    const PixelsMeta meta{4, 4, 4, 4, false};
    struct Case {
        const char* name;
        size_t bytes;
        int seals;
        PixelsMeta meta;
    };
    // The zero-width row has an empty file, so its length fits and the width check must refuse it.
    // The budget row has 2^32 pixels, which would wrap to 0 in 32 bits.
    const Case cases[] = {
        {"no seals", 64, 0, meta},
        {"still writable", 64, all & ~F_SEAL_WRITE, meta},
        {"may still shrink", 64, all & ~F_SEAL_SHRINK, meta},
        {"too short", 60, all, meta},
        {"too long", 68, all, meta},
        {"no pixels", 0, all, PixelsMeta{0, 4, 0, 4, false}},
        {"beyond the budget", 64, all, PixelsMeta{1 << 16, 1 << 16, 1 << 16, 1 << 16, false}},
        {"no source size", 64, all, PixelsMeta{4, 4, 0, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UniqueFd fd = File(c.bytes, c.seals);
        EXPECT_FALSE(MapSealedPixels(fd.get(), c.meta));
    }
    // The same file and meta unspoiled are accepted, so the refusals above come from what each row
    // changed.
    const UniqueFd good = File(64, all);
    EXPECT_TRUE(MapSealedPixels(good.get(), meta));
    // Not a memfd at all.
    const UniqueFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(MapSealedPixels(null.get(), meta));
}

TEST(SharedPixels, SealedBytesReadBackWithinTheirLimit)
{
    const std::vector<uint8_t> profile = {1, 2, 3, 4, 5};
    const UniqueFd fd = SealBytes(profile, "profile");
    ASSERT_TRUE(fd);
    // The limit is inclusive: five bytes pass at 5 and fail at 4.
    EXPECT_EQ(ReadSealedBytes(fd.get(), 5), profile);
    EXPECT_FALSE(ReadSealedBytes(fd.get(), 4));
    // The length fits here, so the missing seals alone cause the refusal.
    const UniqueFd unsealed = File(5, 0);
    EXPECT_FALSE(ReadSealedBytes(unsealed.get(), 5));
}
