/*
 * The tests check how a folder becomes the viewer's file list, partly on real files in a scratch
 * folder and partly on made-up paths where the sort reads only names. ListFolder gives paths in no
 * promised order, SortFileList orders them in place by the settings, and FindFileIndex picks the
 * current entry. BuildListForFile and RereadFileList leave a FileList with sorted paths, the
 * current index and the last index, while FolderUnchanged holds such a list against the folder as
 * it is now. A list has to be sorted with the same settings before that check, because order
 * counts as well as content.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/app/folder_listing.h"

using namespace lumo;
namespace fs = std::filesystem;

namespace {

// Type names by extension, as the desktop would give them; anything else is "File".
class FakeTypeNames : public TypeNameSource {
  public:
    std::u16string TypeName(std::u16string_view fileName) override
    {
        // Counted so that NameOrders can tell one lookup per entry from one per comparison.
        ++calls;
        const std::u16string extension(PathExtension(fileName));
        // The comparison is exact, so only these three spellings share the type; ".Jpeg" would
        // fall through to "File".
        if (extension == u".jpg" || extension == u".JPG" || extension == u".jpeg")
            return u"JPEG image";
        if (extension == u".png")
            return u"png image";
        if (extension == u".txt")
            return u"Plain text document";
        return u"File";
    }
    int calls = 0;
};

std::u16string W(const std::string& text)
{
    return Utf8ToUtf16(text);
}

// Names of the entries (the folder dropped), for compact expectations.
std::vector<std::string> Names(const PathList& list)
{
    std::vector<std::string> names;
    for (const std::u16string& path : list)
        names.push_back(Utf16ToUtf8(PathStripPath(path)));
    return names;
}

// Only joins strings and creates no files. That is enough for the name, extension and type orders;
// the size and time orders need files on disk.
PathList InFolder(const std::string& folder, const std::vector<std::string>& names)
{
    PathList list;
    for (const std::string& name : names)
        list.push_back(W(folder + "/" + name));
    return list;
}

// The method numbers as the tests use them: 0 keeps the order, 1 is name, 2 extension, 3 type, 4
// size, 5 creation time and 6 write time. Other numbers behave like 1.
ViewerSettings Sorting(int method, bool descending, bool noLogical = false)
{
    ViewerSettings s;
    s.SortMethod = method;
    s.SortDescending = descending;
    s.NoLogicalSort = noLogical;
    return s;
}

void SetWriteTime(const std::string& path, time_t seconds)
{
    // The first element is the access time and the second the write time; utimensat takes both, so
    // both get the same whole second.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but runs
    // on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own scratch folder
// and sees no files of another.
class FileListTest : public ::testing::Test {
  protected:
    std::u16string Folder() const { return W(folder_.Path().string()); }
    std::u16string PathOf(const std::string& name) const { return W(folder_.File(name)); }
    ScratchFolder folder_;
};

} // namespace

TEST_F(FileListTest, ListsEveryFileButNoFolders)
{
    // The escaped bytes are a non-ASCII UTF-8 name, which has to survive the way to UTF-16 paths
    // and back.
    for (const char* name :
         {"b.jpg", "a10.jpg", "a9.png", "readme.txt", ".hidden.png", "\xE5\x86\x99\xE7\x9C\x9F.jpg"})
        folder_.Write(name, "x");
    // A folder with a picture's extension shows that the kind of the entry decides, not its name.
    fs::create_directory(folder_.Path() / "sub.jpg");
    // Links are judged by their target: one to a folder is left out, one to a file is listed. A
    // link whose target is gone is listed too, since it leads to no folder.
    fs::create_directory_symlink(folder_.Path() / "sub.jpg", folder_.Path() / "link-to-folder");
    fs::create_symlink(folder_.Path() / "gone", folder_.Path() / "dangling.png");
    fs::create_symlink(folder_.Path() / "b.jpg", folder_.Path() / "link.jpg");

    ViewerSettings s;
    PathList list = ListFolder(Folder(), s);
    // Enumeration order depends on the file system, so both sides are put in code unit order: "."
    // comes before the letters and the non-ASCII name comes last.
    std::sort(list.begin(), list.end());
    const std::vector<std::string> all = {
        ".hidden.png",  "a10.jpg",  "a9.png",     "b.jpg",
        "dangling.png", "link.jpg", "readme.txt", "\xE5\x86\x99\xE7\x9C\x9F.jpg"};
    EXPECT_EQ(Names(list), all);
    EXPECT_EQ(list[0], PathOf(".hidden.png")); // full paths, one "/" between folder and name

    s.ignoreHiddenFile = true;
    list = ListFolder(Folder(), s);
    // Eight names become seven, so the filter drops the hidden file and nothing else.
    EXPECT_EQ(list.size(), all.size() - 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), PathOf(".hidden.png")), 0);

    // A trailing "/" on the folder still gives one separator.
    list = ListFolder(Folder() + u"/", s);
    // With a doubled separator the path would read "...//b.jpg", differ from PathOf and be counted
    // 0 times.
    EXPECT_EQ(std::count(list.begin(), list.end(), PathOf("b.jpg")), 1);
}

TEST_F(FileListTest, UnreadableFolderGivesAnEmptyList)
{
    // A missing folder, a file in place of a folder and a folder without files all give the same
    // empty list, so a caller cannot tell them apart by the result.
    const std::string file = folder_.Write("file.jpg", "x");
    const ViewerSettings s;
    EXPECT_TRUE(ListFolder(W(folder_.File("missing")), s).empty());
    EXPECT_TRUE(ListFolder(W(file), s).empty());
    fs::create_directory(folder_.Path() / "empty");
    EXPECT_TRUE(ListFolder(W(folder_.File("empty")), s).empty());
}

TEST(SortFileList, NameOrders)
{
    // Logical order puts "a9" before "a10" because 9 < 10; the plain compare puts "a10" first
    // because "1" < "9". The plain compare still ignores A to Z case: "B.jpg" comes after both,
    // although "B" has a lower code than "a".
    const struct {
        const char* what;
        ViewerSettings settings;
        // The input order differs from the expected one in nearly all rows, so a sort that did
        // nothing would fail them. Method 0 is the exception, where doing nothing is the expected
        // result.
        std::vector<std::string> in;
        // Descending by name is not the ascending order reversed. Ascending compares base names
        // first, so "a" puts "a.png" before "a.b.jpg"; descending compares whole names, where
        // "a.p" is greater than "a.b", and "a.png" again comes first. The extension and type
        // orders do reverse fully, including the name order among equals: ".jpg" and ".JPG" tie,
        // giving "a.jpg", "c.JPG" one way and "c.JPG", "a.jpg" the other.
        std::vector<std::string> out;
    } cases[] = {
        {"numbers count as numbers",
         Sorting(1, false),
         {"b.jpg", "a10.jpg", "readme.txt", "a9.png"},
         {"a9.png", "a10.jpg", "b.jpg", "readme.txt"}},
        {"equal base names order by extension",
         Sorting(1, false),
         {"a.jpg", "a.bmp", "A.gif"},
         {"a.bmp", "A.gif", "a.jpg"}},
        {"base names before extensions",
         Sorting(1, false),
         {"a.b.jpg", "a b.gif", "a.png"},
         {"a.png", "a b.gif", "a.b.jpg"}},
        {"descending compares whole names",
         Sorting(1, true),
         {"a.png", "a.b.jpg", "b.jpg", "a10.jpg", "a9.png"},
         {"b.jpg", "a10.jpg", "a9.png", "a.png", "a.b.jpg"}},
        {"plain compare without logical sort",
         Sorting(1, false, true),
         {"a9.png", "a10.jpg", "B.jpg"},
         {"a10.jpg", "a9.png", "B.jpg"}},
        {"unknown methods sort by name",
         Sorting(7, false),
         {"c.txt", "b.png", "a.jpg"},
         {"a.jpg", "b.png", "c.txt"}},
        {"negative methods sort by name",
         Sorting(-1, true),
         {"a.jpg", "c.txt", "b.png"},
         {"c.txt", "b.png", "a.jpg"}},
        {"method 0 keeps the enumeration order",
         Sorting(0, false),
         {"c.txt", "a.jpg", "b.png"},
         {"c.txt", "a.jpg", "b.png"}},
        {"names equal to the compare keep a fixed order",
         Sorting(1, false),
         {"a01.jpg", "a1.jpg", "A1.jpg"},
         {"A1.jpg", "a01.jpg", "a1.jpg"}},
        {"extension order",
         Sorting(2, false),
         {"b.png", "a.jpg", "d", "c.JPG", "e.gif"},
         {"d", "e.gif", "a.jpg", "c.JPG", "b.png"}},
        {"extension order descending",
         Sorting(2, true),
         {"b.png", "a.jpg", "d", "c.JPG", "e.gif"},
         {"b.png", "c.JPG", "a.jpg", "e.gif", "d"}},
        {"type order",
         Sorting(3, false),
         {"z.txt", "b.png", "a.jpeg", "c.JPG", "x.bin", "y"},
         {"x.bin", "y", "a.jpeg", "c.JPG", "z.txt", "b.png"}},
        {"type order descending",
         Sorting(3, true),
         {"z.txt", "b.png", "a.jpeg", "c.JPG", "x.bin", "y"},
         {"b.png", "z.txt", "c.JPG", "a.jpeg", "y", "x.bin"}},
    };
    for (const auto& c : cases) {
        PathList list = InFolder("/pictures", c.in);
        // New for each row, so its count starts at 0.
        FakeTypeNames types;
        SortFileList(list, c.settings, &types);
        EXPECT_EQ(Names(list), c.out) << c.what;
        // "/pictures/" has 10 characters; the sort must move whole paths and not strip the folder
        // it ignores when comparing.
        EXPECT_EQ(list.front().substr(0, 10), u"/pictures/") << c.what;
        // The type rows have six names and expect six calls, so each name is looked up once before
        // comparing. The other methods must not ask at all, which also lets callers pass null for
        // them.
        EXPECT_EQ(types.calls, c.settings.SortMethod == 3 ? static_cast<int>(c.in.size()) : 0) << c.what;
    }
}

TEST(SortFileList, StaysInBoundsWhenTheRulesRankNamesInconsistently)
{
    // Base names equal without A to Z case are ranked by extension, others by the number-aware
    // compare, which finds "a1" and "a01" equal: such sets have no consistent order. The sort must
    // still run in bounds (the sanitizers watch) and keep every entry.
    std::vector<std::string> names;
    // 11 bases times 5 extensions give 55 names. "a.1" occurs twice, once as a base without
    // extension and once as "a" plus ".1", so duplicates are covered as well.
    for (const char* base : {"a1", "a01", "A1", "a001", "a1 ", "a", "A", "a.1", "b2", "B02", "b10"})
        for (const char* extension : {"", ".jpg", ".JPG", ".png", ".1"})
            names.push_back(std::string(base) + extension);
    // A fixed seed repeats the same shuffles on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    for (bool descending : {false, true}) {
        for (bool noLogical : {false, true}) {
            // Inconsistent rules may cause trouble for some input orders only, hence 20 shuffles
            // for each of the four setting pairs, 80 sorts in all.
            for (int round = 0; round < 20; ++round) {
                PathList list = InFolder("/f", names);
                std::shuffle(list.begin(), list.end(), random);
                SortFileList(list, Sorting(1, descending, noLogical), nullptr);
                PathList sortedIn = InFolder("/f", names);
                PathList sortedOut = list;
                // Both copies are ordered by the plain string compare, which is consistent, so
                // equality depends on the entries alone and not on the order SortFileList chose.
                std::sort(sortedIn.begin(), sortedIn.end());
                std::sort(sortedOut.begin(), sortedOut.end());
                ASSERT_EQ(sortedOut, sortedIn); // a permutation: nothing lost or doubled
            }
        }
    }
}

TEST_F(FileListTest, SizeOrderKeepsNameOrderForEqualSizes)
{
    folder_.Write("d.jpg", "12345");
    folder_.Write("a10.jpg", std::string(10, 'x'));
    folder_.Write("b.jpg", "12345");
    folder_.Write("a9.jpg", "12345");
    folder_.Write("empty.jpg", "");
    PathList list = ListFolder(Folder(), ViewerSettings{});
    list.push_back(PathOf("vanished.jpg")); // gone before the sort: size 0
    // Copied before the first sort, so both directions start from the same enumeration order.
    PathList descending = list;

    SortFileList(list, Sorting(4, false), nullptr);
    // The two entries of size 0 come first in name order, then the three of 5 bytes as a9, b, d.
    // "a10.jpg" has 10 bytes and comes last despite its name.
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"empty.jpg", "vanished.jpg", "a9.jpg", "b.jpg", "d.jpg", "a10.jpg"}));
    // Descending turns the ties round too: d, b, a9 among the files of 5 bytes.
    SortFileList(descending, Sorting(4, true), nullptr);
    EXPECT_EQ(Names(descending),
              (std::vector<std::string>{"a10.jpg", "d.jpg", "b.jpg", "a9.jpg", "vanished.jpg", "empty.jpg"}));
}

TEST_F(FileListTest, SizesCompareByTheirLow32Bits)
{
    // A sparse file of 4 GiB + 1 byte ranks as 1 byte.
    const std::string big = folder_.Write("big.bin", "");
    // The constant is long long because a shift by 32 is undefined for a 32-bit int. Extending by
    // truncate normally takes no disk space for the gap; where it fails, the test is skipped.
    if (truncate(big.c_str(), (1ll << 32) + 1) != 0)
        GTEST_SKIP() << "no sparse files here";
    folder_.Write("two.bin", "22");
    folder_.Write("zero.bin", "");
    PathList list = ListFolder(Folder(), ViewerSettings{});
    SortFileList(list, Sorting(4, false), nullptr);
    // 4294967297 modulo 2^32 is 1, which puts "big.bin" between 0 and 2 bytes. By its full size it
    // would come last.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"zero.bin", "big.bin", "two.bin"}));
}

TEST_F(FileListTest, TimeOrders)
{
    SetWriteTime(folder_.Write("a.jpg", "x"), 3000);
    // "b.jpg" and "d.jpg" share the time 1000, so their order has to come from the names.
    SetWriteTime(folder_.Write("b.jpg", "x"), 1000);
    SetWriteTime(folder_.Write("c.jpg", "x"), 2000);
    SetWriteTime(folder_.Write("d.jpg", "x"), 1000);
    PathList list = ListFolder(Folder(), ViewerSettings{});
    list.push_back(PathOf("vanished.jpg"));
    // Kept unsorted for the creation time part below, because "list" is sorted twice first.
    PathList copy = list;
    SortFileList(list, Sorting(6, false), nullptr);
    // The vanished file has no write time and ranks as 0, ahead of the two at 1000.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"vanished.jpg", "b.jpg", "d.jpg", "c.jpg", "a.jpg"}));
    SortFileList(list, Sorting(6, true), nullptr);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg", "b.jpg", "vanished.jpg"}));

    // Creation times cannot be set; the order must follow the platform's creation time, missing = 0.
    SortFileList(copy, Sorting(5, false), nullptr);
    EXPECT_EQ(Names(copy).front(), "vanished.jpg");
    uint64_t previous = 0;
    for (const std::u16string& path : copy) {
        const uint64_t created = FileCreationTime(NativePath(path)).value_or(0);
        // Equal times are allowed, as files made in quick succession can share one. Only a step
        // backwards is an error.
        EXPECT_GE(created, previous) << Utf16ToUtf8(path);
        previous = created;
    }
}

TEST(FindFileIndex, Cases)
{
    const PathList three = {u"/f/a.jpg", u"/f/B.jpg", u"/f/b.jpg"};
    const PathList withUpper = {u"/f/A.jpg", u"/f/a.jpg", u"/f/c.jpg"};
    // The lookup has three stages: the exact path, then the first match without A to Z case, then
    // the last entry. "/f/B.JPG" has no exact match and finds "B.jpg" at 1, while "/f/a.jpg" in
    // the second list passes over "A.jpg" at 0 for the exact entry at 1.
    const struct {
        const PathList* list;
        std::u16string_view path;
        int index;
    } cases[] = {
        {&three, u"/f/a.jpg", 0},  {&three, u"/f/A.JPG", 0}, // without A to Z case
        {&three, u"/f/b.jpg", 2},                            // the exact name wins over the earlier "B.jpg"
        {&three, u"/f/B.JPG", 1},  {&three, u"/f/missing.jpg", 2}, // missing: the last entry
        {&three, u"/f/a.jpg ", 2}, {&withUpper, u"/f/a.jpg", 1},   {&withUpper, u"/f/C.jpg", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFileIndex(*c.list, c.path), c.index) << Utf16ToUtf8(c.path);
    // An index of 0 or more does not prove that the path was found; a caller that needs to know
    // must compare the entry. Only an empty list gives -1.
    EXPECT_EQ(FindFileIndex({u"/f/only.jpg"}, u"/f/other.jpg"), 0);
    EXPECT_EQ(FindFileIndex({}, u"/f/other.jpg"), -1);
}

TEST_F(FileListTest, FolderUnchangedNoticesAddedRemovedAndRenamedFiles)
{
    for (const char* name : {"a.jpg", "b.png", "c.gif"})
        folder_.Write(name, "x");
    ViewerSettings s;
    PathList list = ListFolder(Folder(), s);
    SortFileList(list, s, nullptr);
    EXPECT_TRUE(FolderUnchanged(s, list, nullptr));

    ViewerSettings reversed = s;
    reversed.SortDescending = true;
    // The files are the same, but a list in another order counts as changed, so switching the sort
    // direction is noticed here.
    EXPECT_FALSE(FolderUnchanged(reversed, list, nullptr));

    folder_.Write("d.jpg", "x");
    EXPECT_FALSE(FolderUnchanged(s, list, nullptr));
    fs::remove(folder_.Path() / "d.jpg");
    // Adding and removing a file touches the folder but leaves its names as they were. The names
    // decide, so this is no change.
    EXPECT_TRUE(FolderUnchanged(s, list, nullptr));

    fs::rename(folder_.Path() / "b.png", folder_.Path() / "B.png"); // only the case changes
    // The entries are compared exactly, unlike the second stage of FindFileIndex.
    EXPECT_FALSE(FolderUnchanged(s, list, nullptr));
    fs::rename(folder_.Path() / "B.png", folder_.Path() / "b.png");

    fs::remove(folder_.Path() / "c.gif");
    EXPECT_FALSE(FolderUnchanged(s, list, nullptr));

    // A hidden file appearing matters only when hidden files are listed.
    list = ListFolder(Folder(), s);
    SortFileList(list, s, nullptr);
    folder_.Write(".new", "x");
    EXPECT_FALSE(FolderUnchanged(s, list, nullptr));
    s.ignoreHiddenFile = true;
    fs::remove(folder_.Path() / ".new");
    list = ListFolder(Folder(), s);
    SortFileList(list, s, nullptr);
    folder_.Write(".new", "x");
    // The new hidden file is filtered out of the comparison as it was out of the list, so both
    // still agree.
    EXPECT_TRUE(FolderUnchanged(s, list, nullptr));

    // An empty list means that there is nothing to compare, and it counts as unchanged even though
    // the folder holds files.
    EXPECT_TRUE(FolderUnchanged(s, {}, nullptr));
}

TEST_F(FileListTest, BuildingTheListForAnOpenedFile)
{
    for (const char* name : {"b.jpg", "a.jpg", ".c.jpg"})
        folder_.Write(name, "x");
    ViewerSettings s;
    FileList state;
    BuildListForFile(state, PathOf("b.jpg"), s, nullptr);
    EXPECT_EQ(Names(state.paths), (std::vector<std::string>{".c.jpg", "a.jpg", "b.jpg"}));
    // Indexes count from 0 and lastIndex is that of the last entry, so three files with the last
    // one current give 2 and 2.
    EXPECT_EQ(state.index, 2);
    EXPECT_EQ(state.lastIndex, 2);

    // A hidden file left out by the filter: the last entry becomes current.
    s.ignoreHiddenFile = true;
    BuildListForFile(state, PathOf(".c.jpg"), s, nullptr);
    EXPECT_EQ(Names(state.paths), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(state.index, 1);
    EXPECT_EQ(state.lastIndex, 1);

    // A missing file leaves the list alone.
    BuildListForFile(state, PathOf("gone.jpg"), s, nullptr);
    EXPECT_EQ(state.paths.size(), 2u);
    // The old paths stay, but lastIndex -1 marks that no file is open. Code that asks whether a
    // file is open must look at lastIndex, not at the size of the list.
    EXPECT_EQ(state.lastIndex, -1);

    // The filter leaves nothing: the opened file is listed alone, and that is no change.
    fs::remove(folder_.Path() / "a.jpg");
    fs::remove(folder_.Path() / "b.jpg");
    BuildListForFile(state, PathOf(".c.jpg"), s, nullptr);
    EXPECT_EQ(state.paths, PathList{PathOf(".c.jpg")});
    EXPECT_EQ(state.index, 0);
    EXPECT_EQ(state.lastIndex, 0);
    // A fresh listing would be empty here because of the filter, so this list of one needs an
    // exception; without it, each check would report a change.
    EXPECT_TRUE(FolderUnchanged(s, state.paths, nullptr));
}

TEST_F(FileListTest, RereadFollowsTheCurrentFile)
{
    for (const char* name : {"b.jpg", "d.jpg"})
        folder_.Write(name, "x");
    const ViewerSettings s;
    FileList state;
    BuildListForFile(state, PathOf("d.jpg"), s, nullptr);
    ASSERT_EQ(state.index, 1);

    folder_.Write("a.jpg", "x");
    folder_.Write("c.jpg", "x");
    EXPECT_EQ(RereadFileList(state, s, nullptr), RereadResult::Reread);
    EXPECT_EQ(Names(state.paths), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    // "a.jpg" and "c.jpg" both sort before "d.jpg", so the current file moves from 1 to 3. The
    // index follows the path and is not kept as a number.
    EXPECT_EQ(state.index, 3);
    EXPECT_EQ(state.lastIndex, 3);

    fs::remove(folder_.Path() / "d.jpg");
    const PathList before = state.paths;
    EXPECT_EQ(RereadFileList(state, s, nullptr), RereadResult::CurrentMissing);
    // When the current file is gone, the state stays as it was, although the folder no longer
    // matches it.
    EXPECT_EQ(state.paths, before);
    EXPECT_EQ(state.index, 3);
    EXPECT_EQ(state.lastIndex, 3);

    // A default FileList has no open file, so there is no folder to read again.
    FileList none;
    EXPECT_EQ(RereadFileList(none, s, nullptr), RereadResult::NoFile);
}
