#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/picture/picture_service.h"
#include "viewer/picture/preloader.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The system codecs, counting the decodes of files by path.
class CountingCodecs : public PreloadingCodecs {
  public:
    CountingCodecs() : PreloadingCodecs(SystemCodecs(), unused_) {}
    std::optional<Bitmap> DecodeWithWic(const std::string& path) const override
    {
        ++decodes;
        return SystemCodecs().DecodeWithWic(path);
    }
    mutable std::atomic<int> decodes{0};

  private:
    Preloader unused_{SystemCodecs()};
};

// a.bmp and b.bmp, copies of one picture: one to show while the other is read ahead.
void AddTwoBitmaps(const ScratchFolder& folder)
{
    for (const char* name : {"a.bmp", "b.bmp"}) {
        fs::copy_file(std::string(LUMO_TESTDATA_DIR) + "/bmpsuite/g/rgb24.bmp", folder.Path() / name);
    }
}

void WaitForDecodes(const CountingCodecs& codecs, int count)
{
    for (int i = 0; i < 5000 && codecs.decodes < count; ++i) {
        ::usleep(1000);
    }
}

bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.sizeBytes()) == 0;
}

TEST(Preloader, HandsOverOnceAndOnlyForTheSameUnchangedFile)
{
    ScratchFolder folder;
    AddTwoBitmaps(folder);
    CountingCodecs codecs;
    Preloader preloader(codecs);
    const std::optional<Bitmap> direct = SystemCodecs().DecodeWithWic(folder.File("a.bmp"));
    ASSERT_TRUE(direct);

    preloader.Request(folder.File("a.bmp"));
    WaitForDecodes(codecs, 1);                          // a request not yet started is dropped by Take
    EXPECT_FALSE(preloader.Take(folder.File("b.bmp"))); // another file: nothing
    std::optional<Bitmap> taken = preloader.Take(folder.File("a.bmp"));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(SamePixels(*taken, *direct));
    EXPECT_EQ(codecs.decodes, 1);
    EXPECT_FALSE(preloader.Take(folder.File("a.bmp"))); // handed over once

    // A file written after it was read ahead is not taken from the preloader.
    preloader.Request(folder.File("b.bmp"));
    WaitForDecodes(codecs, 2);
    struct timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.File("b.bmp").c_str(), times, 0), 0);
    EXPECT_FALSE(preloader.Take(folder.File("b.bmp")));
}

TEST(Preloader, PictureServiceUsesThePixelsReadAhead)
{
    ScratchFolder folder;
    AddTwoBitmaps(folder);
    CountingCodecs codecs;
    PictureService pictures(codecs);
    ViewerSettings settings;
    PictureRecord record;
    ASSERT_TRUE(pictures.LoadPicture(WidePath(folder.File("a.bmp")), settings, 1, record));
    EXPECT_EQ(codecs.decodes, 1);

    pictures.Preload(WidePath(folder.File("b.bmp")), settings);
    WaitForDecodes(codecs, 2);
    pictures.ReleasePicture();
    ASSERT_TRUE(pictures.LoadPicture(WidePath(folder.File("b.bmp")), settings, 1, record));
    EXPECT_EQ(codecs.decodes, 2); // the read-ahead, not a second decode
    EXPECT_EQ(record.width, 127);
    EXPECT_EQ(record.SourceDepth, 24);
}

} // namespace
} // namespace lumo
