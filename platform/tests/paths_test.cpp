/*
 * Checks path splitting and joining, module lookup and file-time conversion against fixed expected
 * values. The string tests touch no files, while the module test depends on the names of the built
 * library and test program. File times count 100-nanosecond ticks from 1601; one test stamps a
 * real temporary file and reads it back by name and by descriptor, the other does pure arithmetic
 * at the edges.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

using namespace lumo;

TEST(Paths, FileNameAndExtension)
{
    struct Case {
        std::u16string path, name, extension;
    };
    const Case cases[] = {
        {u"/pics/a9.png", u"a9.png", u".png"},
        {u"a9.png", u"a9.png", u".png"},
        {u"/pics.d/readme", u"readme", u""},     // a dot in a folder is no extension
        {u"/home/me/.hidden", u".hidden", u".hidden"},
        {u"archive.tar.gz", u"archive.tar.gz", u".gz"},
        {u"/x/holiday.final cut", u"holiday.final cut", u""},  // a blank ends the extension
        {u"/x/trailing.", u"trailing.", u"."},
        {u"/x/dir/", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathStripPath(c.path), c.name);
        EXPECT_EQ(PathExtension(c.path), c.extension);
    }
}

TEST(Paths, RenameCombineAndFolder)
{
    // The dot in "/f.d" must survive: only an extension in the last component is replaced, removed
    // by an empty one, or appended when there is none.
    EXPECT_EQ(PathRenameExtension(u"/f.d/sample.ttc", u".ttf"), u"/f.d/sample.ttf");
    EXPECT_EQ(PathRenameExtension(u"/f.d/sample.woff2", u""), u"/f.d/sample");
    EXPECT_EQ(PathRenameExtension(u"/f.d/sample", u".otf"), u"/f.d/sample.otf");

    EXPECT_EQ(PathCombine(u"/tmp/Lumo", u"a.ttf"), u"/tmp/Lumo/a.ttf");
    EXPECT_EQ(PathCombine(u"/tmp/Lumo//", u"a.ttf"), u"/tmp/Lumo/a.ttf");
    EXPECT_EQ(PathCombine(u"/", u"a.ttf"), u"/a.ttf");
    // An absolute second part replaces the folder instead of being joined to it.
    EXPECT_EQ(PathCombine(u"/tmp", u"/etc/x"), u"/etc/x");
    EXPECT_EQ(PathCombine(u"", u"a.ttf"), u"a.ttf");
    EXPECT_EQ(PathCombine(u"/tmp", u""), u"/tmp");

    EXPECT_EQ(PathFolder(u"/a/b/c.png"), u"/a/b");
    EXPECT_EQ(PathFolder(u"/c.png"), u"/");
    EXPECT_EQ(PathFolder(u"c.png"), u"");
}

TEST(Paths, ModuleAndProgramPaths)
{
    // The address of a function exported by the library identifies the module that holds it.
    EXPECT_EQ(std::filesystem::path(ModulePath(reinterpret_cast<const void*>(&LocalAlloc))).filename(),
              "liblumo_platform.so");
    EXPECT_EQ(std::filesystem::path(ProgramPath()).filename(), "platform_test");
    EXPECT_EQ(std::filesystem::path(PlatformFolder()),
              std::filesystem::path(ModulePath(reinterpret_cast<const void*>(&LocalAlloc))).parent_path());
}

TEST(FileTimes, WriteTimeIsAFileTime)
{
    // The process id keeps simultaneous runs from sharing a file.
    const std::string path = std::filesystem::temp_directory_path() / ("lumo-times-" + std::to_string(getpid()));
    std::ofstream(path) << "x";
    const timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    // 11644473600 seconds lie between 1601 and 1970. The 123456789 ns become 1234567 ticks, the
    // last 89 ns being dropped.
    const uint64_t expected = (1000000000ull + 11644473600ull) * 10000000ull + 1234567ull;
    EXPECT_EQ(FileWriteTime(path), expected);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FileWriteTime(fd), expected);
    EXPECT_EQ(FileCreationTime(fd), FileCreationTime(path));
    close(fd);
    EXPECT_EQ(FileTimeToUnixSeconds(*FileWriteTime(path)), 1000000000);

    // Birth time (or the change time standing in for it) is when the file was made: now.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const int64_t created = FileTimeToUnixSeconds(*FileCreationTime(path));
    EXPECT_NEAR(created, now, 60);

    std::filesystem::remove(path);
    // A missing file or bad descriptor gives an empty result, not a zero time.
    EXPECT_FALSE(FileWriteTime(path));
    EXPECT_FALSE(FileCreationTime(path));
    EXPECT_FALSE(FileWriteTime(-1));
}

TEST(FileTimes, ConversionToSecondsTruncatesTowardZero)
{
    EXPECT_EQ(FileTimeToUnixSeconds(kFileTimeOf1970), 0);
    EXPECT_EQ(FileTimeToUnixSeconds(kFileTimeOf1970 + 19999999), 1);
    // 1.5 seconds before 1970 gives -1; rounding down would give -2.
    EXPECT_EQ(FileTimeToUnixSeconds(kFileTimeOf1970 - 15000000), -1);
    EXPECT_EQ(FileTimeToUnixSeconds(0), -11644473600);
    EXPECT_EQ(UnixTimeToFileTime(0, 0), kFileTimeOf1970);
    // The unsigned result cannot go below zero, so earlier times are clamped rather than wrapped.
    EXPECT_EQ(UnixTimeToFileTime(-20000000000, 0), 0u);  // before 1601
}
