#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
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

struct Folder {
    fs::path path = fs::temp_directory_path() / ("lumo-preload-" + std::to_string(::getpid()));
    Folder()
    {
        fs::create_directories(path);
        for (const char* name : {"a.bmp", "b.bmp"}) {
            fs::copy_file(std::string(LUMO_TESTDATA_DIR) + "/bmpsuite/g/rgb24.bmp", path / name);
        }
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const char* name) const { return (path / name).string(); }
};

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
    Folder folder;
    CountingCodecs codecs;
    Preloader preloader(codecs);
    const std::optional<Bitmap> direct = SystemCodecs().DecodeWithWic(folder / "a.bmp");
    ASSERT_TRUE(direct);

    preloader.Request(folder / "a.bmp");
    WaitForDecodes(codecs, 1); // a request not yet started is dropped by Take
    EXPECT_FALSE(preloader.Take(folder / "b.bmp")); // another file: nothing
    std::optional<Bitmap> taken = preloader.Take(folder / "a.bmp");
    ASSERT_TRUE(taken);
    EXPECT_TRUE(SamePixels(*taken, *direct));
    EXPECT_EQ(codecs.decodes, 1);
    EXPECT_FALSE(preloader.Take(folder / "a.bmp")); // handed over once

    // A file written after it was read ahead is not taken from the preloader.
    preloader.Request(folder / "b.bmp");
    WaitForDecodes(codecs, 2);
    struct timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "b.bmp").c_str(), times, 0), 0);
    EXPECT_FALSE(preloader.Take(folder / "b.bmp"));
}

TEST(Preloader, PictureServiceUsesThePixelsReadAhead)
{
    Folder folder;
    CountingCodecs codecs;
    PictureService pictures(codecs);
    ViewerSettings settings;
    PictureRecord record;
    ASSERT_TRUE(pictures.LoadPicture(WidePath(folder / "a.bmp"), settings, 1, record));
    EXPECT_EQ(codecs.decodes, 1);

    pictures.Preload(WidePath(folder / "b.bmp"), settings);
    WaitForDecodes(codecs, 2);
    pictures.ReleasePicture();
    ASSERT_TRUE(pictures.LoadPicture(WidePath(folder / "b.bmp"), settings, 1, record));
    EXPECT_EQ(codecs.decodes, 2); // the read-ahead, not a second decode
    EXPECT_EQ(record.width, 127);
    EXPECT_EQ(record.SourceDepth, 24);

}

} // namespace
} // namespace lumo
