/*
 * Checks when an IniFileCache may answer from the parse it holds and when it must read the file
 * again. The files are real, but each cache is given its own stat and clock functions, so a test
 * decides what time a file seems to carry and how long ago that was. Two globals feed the
 * substitutes and have to be set before the cache is asked for a file. Results are compared by
 * bytes, and by pointer where it matters whether the same parse came back.
 */
#include "platform/ini_file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <functional>

#include "platform/tests/scratch_folder.h"

using namespace lumo;

namespace {

constexpr time_t kTick = 1'700'000'000;
constexpr int64_t kMs = 1'000'000;

// A file system whose clock has not moved since g_fileTime: every write lands in the same tick,
// so a rewrite of the same size leaves the stamp as it was.
timespec g_fileTime = {kTick, 0};
// Nanoseconds since 1970, the same scale as g_fileTime once its seconds are multiplied out.
int64_t g_nowNs = 0;

int StatWithinOneTick(const char* path, struct stat* st)
{
    const int result = ::stat(path, st);
    // Both times are overwritten, as a real status-change time would give the rewrite away; size
    // and inode stay those of the file.
    st->st_mtim = st->st_ctim = g_fileTime;
    return result;
}

int64_t StoppedClock()
{
    return g_nowNs;
}

// Long after any file's last change: every stamp is trusted.
int64_t LongAfter()
{
    // Half the range still lies far beyond kTick and leaves room to add a margin without overflow.
    return INT64_MAX / 2;
}

// Sets access and modification time; the status-change time cannot be set this way. A failed
// ASSERT leaves only this helper, not the calling test.
void SetModified(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string BytesOf(const std::shared_ptr<const ParsedIni>& file)
{
    return file ? file->bytes : "<none>";
}

} // namespace

TEST(IniFileCache, AStampIsTrustedOnlyOnceTheFileSystemsClockHasMovedOn)
{
    // The rewrite is invisible to the stat, so only reading the bytes again can find it.
    struct Case {
        long fileNanoseconds; // 0: a file system that keeps whole seconds
        int64_t readAfterMs;
        bool trusted;
    };
    // The wait needed depends on the stamp: with whole seconds 1500 ms is too short and 2500 ms is
    // enough, with a fractional part 50 ms and 150 ms.
    const Case cases[] = {
        {0, 1, false},         {0, 1500, false},       {0, 2500, true},
        {500 * kMs, 1, false}, {500 * kMs, 50, false}, {500 * kMs, 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileNanoseconds << " ns, read " << c.readAfterMs << " ms after");
        ScratchFolder dir;
        const std::string path = dir.Write("a.ini", "[A]\nk=1\n");
        g_fileTime = {kTick, c.fileNanoseconds};
        // For 500 ms read 150 ms later this is 1700000000650000000.
        g_nowNs = int64_t{kTick} * 1'000'000'000 + c.fileNanoseconds + c.readAfterMs * kMs;
        IniFileCache cache(StatWithinOneTick, StoppedClock);
        const std::shared_ptr<const ParsedIni> first = cache.Get(path);
        ASSERT_EQ(BytesOf(first), "[A]\nk=1\n");
        ASSERT_EQ(first->lines.size(), 2u);
        // Expected of the untrusted rows too: reading the bytes again must not replace a parse
        // that still fits them.
        EXPECT_EQ(cache.Get(path), first) << "the same bytes keep their parse";

        dir.Write("a.ini", "[A]\nk=2\n");
        const std::shared_ptr<const ParsedIni> second = cache.Get(path);
        // A trusted row expects the outdated contents, which proves that the cache did not open
        // the file.
        EXPECT_EQ(BytesOf(second), c.trusted ? "[A]\nk=1\n" : "[A]\nk=2\n");
        EXPECT_EQ(second == first, c.trusted);
    }
}

TEST(IniFileCache, EveryChangeOfTheFileGivesAnotherStamp)
{
    const std::string before = "[A]\nk=1\n";
    struct Case {
        const char* name;
        std::string after;
        std::function<void(ScratchFolder&, const std::string& path, const std::string& after)> change;
    };
    const Case cases[] = {
        {"rewritten in place, same size, another time", "[A]\nk=2\n",
         [](ScratchFolder& dir, const std::string& path, const std::string& after) {
             dir.Write("a.ini", after);
             SetModified(path, kTick + 1);
         }},
        {"replaced by a file of the same size and time", "[A]\nk=3\n",
         [](ScratchFolder& dir, const std::string& path, const std::string& after) {
             const std::string next = dir.Write("next.ini", after);
             SetModified(next, kTick);
             // Size and modification time match the old file, so the change has to be noticed by
             // something else, such as the inode.
             ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
         }},
        {"grown in place, same time", "[A]\nk=1\nj=2\n",
         [](ScratchFolder& dir, const std::string& path, const std::string& after) {
             dir.Write("a.ini", after);
             SetModified(path, kTick);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const std::string path = dir.Write("a.ini", before);
        SetModified(path, kTick);
        // With this clock no stamp is too fresh, so a change the stamp misses would show up as the
        // old bytes.
        IniFileCache cache(::stat, LongAfter);
        ASSERT_EQ(BytesOf(cache.Get(path)), before);
        c.change(dir, path, c.after);
        EXPECT_EQ(BytesOf(cache.Get(path)), c.after);
    }
}

TEST(IniFileCache, AMissingFileIsNotKept)
{
    ScratchFolder dir;
    const std::string path = dir.File("a.ini");
    IniFileCache cache(::stat, LongAfter);
    EXPECT_EQ(cache.Get(path), nullptr);
    dir.Write("a.ini", "[A]\nk=1\n");
    // The earlier null result must not be remembered, and after the removal below the parse must
    // not be served either.
    EXPECT_EQ(BytesOf(cache.Get(path)), "[A]\nk=1\n");
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(cache.Get(path), nullptr);
    EXPECT_EQ(cache.Get(dir.File("folder-less/a.ini")), nullptr);
}

TEST(IniFileCache, ForgetMakesTheNextReadLookAtTheBytes)
{
    ScratchFolder dir;
    const std::string path = dir.Write("a.ini", "[A]\nk=1\n");
    g_fileTime = {kTick, 0};
    IniFileCache cache(StatWithinOneTick, LongAfter);
    ASSERT_NE(cache.Get(path), nullptr);
    dir.Write("a.ini", "[A]\nk=2\n");
    // The stamp is frozen and old enough to be trusted, so without this call the next read would
    // return k=1.
    cache.Forget();
    EXPECT_EQ(BytesOf(cache.Get(path)), "[A]\nk=2\n");
}
