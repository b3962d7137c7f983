// The behaviour all three archive plug-ins share, checked through their exports as a host calls
// them: the export set, info texts, the head test, the listing cache, look-up by name and
// position, the 8-bit forms and member delivery into a folder.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>

#include "platform/tests/scratch_folder.h"
#include "plugins/archive_framework/tests/archive_host.h"

using namespace lumo::archive_test;

namespace {

struct PluginCase {
    const char* name;
    const char* fixture; // a valid archive of this kind
    const char16_t* info[4];
    const char* info8[4];
};

const PluginCase kPlugins[] = {
    {"fontsplit",
     "tiny.ttc",
     {u"00AM", u"fontsplit by Vemlo", u"*.ttc", u"フォントコレクション"},
     {"00AM", "fontsplit by Vemlo", "*.ttc", "フォントコレクション"}},
    {"fontunbox1",
     "tiny.woff",
     {u"00AM", u"fontunbox1 by Vemlo", u"*.woff", u"Webフォント(woff)"},
     {"00AM", "fontunbox1 by Vemlo", "*.woff", "Webフォント(woff)"}},
    {"fontunbox2",
     "tiny-a.woff2",
     {u"00AM", u"fontunbox2 by Vemlo", u"*.woff2", u"Webフォント(woff2)"},
     {"00AM", "fontunbox2 by Vemlo", "*.woff2", "Webフォント(woff2)"}},
};

// Counts how often a file is opened, which is how often a plug-in reads it: the signature test
// and BuildListing open it once each, ExtractMember once per member.
class OpenCounter {
  public:
    explicit OpenCounter(const fs::path& file)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Opens alone would be merged when two arrive unread; closes between them keep them apart.
        watch_ = inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter() { close(fd_); }
    bool ok() const { return fd_ >= 0 && watch_ >= 0; }
    int Take()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<inotify_event*>(p);
                count += (event->mask & IN_OPEN) != 0;
                p += sizeof(inotify_event) + event->len;
            }
        return count;
    }

  private:
    int fd_ = -1;
    int watch_ = -1;
};

void PrintTo(const PluginCase& c, std::ostream* os)
{
    *os << c.name;
}

class EachPlugin : public ::testing::TestWithParam<PluginCase> {};

INSTANTIATE_TEST_SUITE_P(Archive, EachPlugin, ::testing::ValuesIn(kPlugins),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_P(EachPlugin, ExportsExactlyTheTenArchiveFunctions)
{
    Plugin plugin(GetParam().name);
    ASSERT_TRUE(plugin.loaded()) << plugin.path();
    std::string out;
    ASSERT_EQ(RunCommand("nm -D --defined-only " + Quote(plugin.path()), &out), 0) << out;
    std::set<std::string> exported;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        // The sanitizer runtime's instrumentation symbols are no part of the plug-in.
        if (kind == "T" && name.rfind("__", 0) != 0 && name != "_init" && name != "_fini")
            exported.insert(name);
        else if (kind != "T" && kind != "t" && name.rfind("__", 0) != 0 && !name.empty())
            exported.insert(kind + " " + name);
    }
    const std::set<std::string> expected = {
        "GetPluginInfo",   "GetPluginInfoW", "IsSupported",  "IsSupportedW", "GetArchiveInfo",
        "GetArchiveInfoW", "GetFileInfo",    "GetFileInfoW", "GetFile",      "GetFileW"};
    EXPECT_EQ(exported, expected) << out;
}

TEST_P(EachPlugin, InfoTextsInBothFormsAndUnknownNumbersWriteNothing)
{
    Plugin plugin(GetParam().name);
    ASSERT_TRUE(plugin.loaded());
    for (int i = 0; i < 4; ++i) {
        const std::u16string wide = GetParam().info[i];
        char16_t text[260];
        EXPECT_EQ(plugin.GetPluginInfoW(i, text, 260), static_cast<int>(wide.size()));
        EXPECT_EQ(std::u16string(text), wide);
        char narrow[260];
        // The 8-bit form answers the length in wide characters even where its bytes are more.
        EXPECT_EQ(plugin.GetPluginInfo(i, narrow, 260), static_cast<int>(wide.size()));
        EXPECT_STREQ(narrow, GetParam().info8[i]);
    }
    // The host asks for the type code with room for exactly five characters.
    char16_t type[5];
    EXPECT_EQ(plugin.GetPluginInfoW(0, type, 5), 4);
    EXPECT_EQ(std::u16string(type, 5), std::u16string(u"00AM\0", 5));
    // Cut to fit, terminator included.
    char16_t cut[4];
    EXPECT_EQ(plugin.GetPluginInfoW(1, cut, 4), static_cast<int>(std::u16string(GetParam().info[1]).size()));
    EXPECT_EQ(std::u16string(cut), std::u16string(GetParam().info[1]).substr(0, 3));
    char cut8[6];
    plugin.GetPluginInfo(3, cut8, 6);
    EXPECT_LT(std::strlen(cut8), 6u);
    EXPECT_EQ(std::string(GetParam().info8[3]).rfind(cut8, 0), 0u);

    // Without a buffer, or without room in it, only the length comes back.
    char16_t untouched[2] = {u'x', 0};
    char untouched8[2] = {'x', 0};
    const int length = static_cast<int>(std::u16string(GetParam().info[1]).size());
    EXPECT_EQ(plugin.GetPluginInfoW(1, nullptr, 260), length);
    EXPECT_EQ(plugin.GetPluginInfo(1, nullptr, 260), length);
    for (const int capacity : {0, -1}) {
        EXPECT_EQ(plugin.GetPluginInfoW(1, untouched, capacity), length) << capacity;
        EXPECT_EQ(plugin.GetPluginInfo(1, untouched8, capacity), length) << capacity;
    }
    EXPECT_EQ(untouched[0], u'x');
    EXPECT_EQ(untouched8[0], 'x');

    for (int index : {4, 5, 200, -1, -2147483647 - 1}) {
        char16_t wide[8] = {u'x', u'x', 0};
        char narrow[8] = {'x', 'x', 0};
        EXPECT_EQ(plugin.GetPluginInfoW(index, wide, 8), 0) << index;
        EXPECT_EQ(plugin.GetPluginInfo(index, narrow, 8), 0) << index;
        EXPECT_EQ(std::u16string(wide), u"xx");
        EXPECT_STREQ(narrow, "xx");
    }
}

TEST_P(EachPlugin, HeadTestReadsBufferOrDescriptorAndNeverTheName)
{
    Plugin plugin(GetParam().name);
    ASSERT_TRUE(plugin.loaded());
    const fs::path fixture = Fixture(GetParam().fixture);
    HeadBuffer head(ReadBytes(fixture));
    EXPECT_EQ(plugin.IsSupportedW(u"anything.txt", head.get()), 1);
    EXPECT_EQ(plugin.IsSupported("anything.txt", head.get()), 1);
    // Another plug-in's file is not ours.
    for (const PluginCase& other : kPlugins) {
        if (std::strcmp(other.name, GetParam().name) == 0)
            continue;
        HeadBuffer theirs(ReadBytes(Fixture(other.fixture)));
        EXPECT_EQ(plugin.IsSupportedW(u"x", theirs.get()), 0) << other.name;
    }

    // A descriptor is read from where it stands, and moves by the eight bytes read.
    const int fd = open(fixture.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plugin.IsSupportedW(u"x", reinterpret_cast<void*>(static_cast<uintptr_t>(fd))), 1);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 8);
    // Six bytes before the end there are not eight bytes to read.
    const off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, size - 6, SEEK_SET);
    EXPECT_EQ(plugin.IsSupportedW(u"x", reinterpret_cast<void*>(static_cast<uintptr_t>(fd))), 0);
    close(fd);
    // A closed descriptor number answers 0 rather than being taken for a pointer.
    EXPECT_EQ(plugin.IsSupported("x", reinterpret_cast<void*>(static_cast<uintptr_t>(fd))), 0);
}

TEST_P(EachPlugin, MemoryInputIsNotImplementedAndTouchesNothing)
{
    Plugin plugin(GetParam().name);
    ASSERT_TRUE(plugin.loaded());
    const std::u16string name = Wide(Fixture(GetParam().fixture));
    const std::string name8 = Fixture(GetParam().fixture).string();
    for (unsigned input : {1u, 2u, 4u, 7u}) {
        HLOCAL sentinel = reinterpret_cast<HLOCAL>(0x1234);
        HLOCAL handle = sentinel;
        EXPECT_EQ(plugin.GetArchiveInfoW(name.c_str(), 0, input, &handle), ResultNotImplemented);
        EXPECT_EQ(plugin.GetArchiveInfo(name8.c_str(), 0, input, &handle), ResultNotImplemented);
        EXPECT_EQ(handle, sentinel);
        ArchiveEntryInfoW entry;
        std::memset(&entry, 0x5A, sizeof entry);
        EXPECT_EQ(plugin.GetFileInfoW(name.c_str(), 0, u"x", input, &entry), ResultNotImplemented);
        ArchiveEntryInfo entry8;
        std::memset(&entry8, 0x5A, sizeof entry8);
        EXPECT_EQ(plugin.GetFileInfo(name8.c_str(), 0, "x", input, &entry8), ResultNotImplemented);
        EXPECT_EQ(entry.fileName[0], 0x5A5A);
        EXPECT_EQ(entry8.fileName[0], 0x5A);
        EXPECT_EQ(plugin.GetFileW(name.c_str(), 0, &handle, input | OutputMemory, nullptr, 0),
                  ResultNotImplemented);
        EXPECT_EQ(plugin.GetFile(name8.c_str(), 0, &handle, input | OutputMemory, nullptr, 0),
                  ResultNotImplemented);
        EXPECT_EQ(handle, sentinel);
    }
}

TEST_P(EachPlugin, EightBitFormsGiveTheSameMembers)
{
    Plugin plugin(GetParam().name);
    ASSERT_TRUE(plugin.loaded());
    lumo::ScratchFolder dir;
    // A name outside ASCII shows both forms convert it.
    const fs::path archive = dir.Path() / (std::string("Schrift-ä-") + GetParam().fixture);
    fs::copy_file(Fixture(GetParam().fixture), archive);
    std::vector<ArchiveEntryInfoW> wide;
    std::vector<ArchiveEntryInfo> narrow;
    ASSERT_EQ(plugin.ListW(archive, wide), ResultOk);
    ASSERT_EQ(plugin.List(archive, narrow), ResultOk);
    ASSERT_EQ(wide.size(), narrow.size());
    ASSERT_FALSE(wide.empty());
    for (size_t i = 0; i < wide.size(); ++i) {
        EXPECT_STREQ(wide[i].method, narrow[i].method);
        EXPECT_EQ(wide[i].position, narrow[i].position);
        EXPECT_EQ(wide[i].originalSize, narrow[i].originalSize);
        EXPECT_EQ(wide[i].compressedSize, narrow[i].compressedSize);
        EXPECT_EQ(wide[i].timestamp, narrow[i].timestamp);
        EXPECT_EQ(Narrow(wide[i].fileName), narrow[i].fileName);
        EXPECT_EQ(std::string(narrow[i].fileName).rfind("Schrift-ä-", 0), 0u) << narrow[i].fileName;
        EXPECT_EQ(narrow[i].path[0], '\0');
        EXPECT_EQ(narrow[i].crc, 0u);

        std::vector<uint8_t> a, b;
        ASSERT_EQ(plugin.ExtractW(archive, wide[i].position, a), ResultOk);
        ASSERT_EQ(plugin.Extract(archive, narrow[i].position, b), ResultOk);
        EXPECT_EQ(a, b);

        ArchiveEntryInfo found8{};
        EXPECT_EQ(plugin.GetFileInfo(archive.c_str(), 0, narrow[i].fileName, InputFile, &found8), ResultOk);
        EXPECT_EQ(found8.position, narrow[i].position);
        EXPECT_STREQ(found8.fileName, narrow[i].fileName);
        // Folder output through the 8-bit form, into a folder with a non-ASCII name.
        const fs::path out = dir.Path() / "ausgabe-ö";
        fs::create_directories(out);
        EXPECT_EQ(plugin.GetFile(archive.c_str(), static_cast<intptr_t>(narrow[i].position),
                                 const_cast<char*>(out.c_str()), InputFile | OutputFolder, nullptr, 0),
                  ResultOk);
        EXPECT_EQ(ReadBytes(out / narrow[i].fileName), a);
    }
}

TEST_P(EachPlugin, ListingTimestampIsTheFilesWriteTimeAsSigned32Bits)
{
    Plugin plugin(GetParam().name);
    ASSERT_TRUE(plugin.loaded());
    lumo::ScratchFolder dir;
    const fs::path archive = dir.Path() / GetParam().fixture;
    fs::copy_file(Fixture(GetParam().fixture), archive);
    struct Case {
        time_t seconds;
        long nanoseconds;
        int64_t listed;
    };
    const Case cases[] = {
        {1700000000, 999999999, 1700000000}, // truncated, not rounded
        {0, 0, 0},
        {-86399, 500000000, -86398},                // -86398.5: toward zero before 1970
        {2147483647, 0, 2147483647},                // the last second that fits
        {2147483648 + 100, 0, -2147483648LL + 100}, // later times wrap as 32-bit values do
    };
    for (const Case& c : cases) {
        const timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
        std::vector<ArchiveEntryInfoW> list;
        ASSERT_EQ(plugin.ListW(archive, list), ResultOk);
        ASSERT_FALSE(list.empty());
        for (const auto& record : list)
            EXPECT_EQ(record.timestamp, c.listed) << c.seconds;
    }
}

TEST_P(EachPlugin, FilesThatCannotBeReadOrDoNotMatch)
{
    Plugin plugin(GetParam().name);
    ASSERT_TRUE(plugin.loaded());
    lumo::ScratchFolder dir;
    std::vector<ArchiveEntryInfoW> list;
    EXPECT_EQ(plugin.ListW(dir.Path() / "missing", list), ResultReadError);
    EXPECT_EQ(plugin.ListW(dir.Path(), list), ResultReadError); // a folder reads nothing
    WriteBytes(dir.Path() / "short", {'w', 'O'});
    EXPECT_EQ(plugin.ListW(dir.Path() / "short", list), ResultUnsupported);
    WriteBytes(dir.Path() / "text", std::vector<uint8_t>(100, 'a'));
    EXPECT_EQ(plugin.ListW(dir.Path() / "text", list), ResultUnsupported);
    std::vector<uint8_t> member;
    EXPECT_EQ(plugin.ExtractW(dir.Path() / "text", 0, member), ResultUnsupported);

    // The offset only moves the signature test: at 8 the bytes are no signature, and a negative
    // offset cannot be reached.
    const fs::path good = Fixture(GetParam().fixture);
    EXPECT_EQ(plugin.ListW(good, list, 8), ResultUnsupported);
    EXPECT_EQ(plugin.ListW(good, list, -4), ResultReadError);
    EXPECT_EQ(plugin.ListW(good, list, 0x100000000LL), ResultOk); // only the low 32 bits count
    // A file whose signature stands at the offset, but whose start is no archive.
    std::vector<uint8_t> shifted(8, 0);
    const std::vector<uint8_t> bytes = ReadBytes(good);
    shifted.insert(shifted.end(), bytes.begin(), bytes.end());
    WriteBytes(dir.Path() / "shifted", shifted);
    EXPECT_EQ(plugin.ListW(dir.Path() / "shifted", list, 8), ResultUnsupported);
}

TEST_P(EachPlugin, FolderOutputNeverReplacesOrFollowsWhatIsThere)
{
    Plugin plugin(GetParam().name);
    ASSERT_TRUE(plugin.loaded());
    lumo::ScratchFolder dir;
    const fs::path archive = Fixture(GetParam().fixture);
    std::vector<ArchiveEntryInfoW> list;
    ASSERT_EQ(plugin.ListW(archive, list), ResultOk);
    const std::string name = Narrow(list[0].fileName);
    std::vector<uint8_t> member;
    ASSERT_EQ(plugin.ExtractW(archive, 0, member), ResultOk);

    EXPECT_EQ(plugin.ExtractToFolderW(archive, 0, dir.Path()), ResultOk);
    EXPECT_EQ(ReadBytes(dir.Path() / name), member);
    EXPECT_EQ(fs::file_size(dir.Path() / name), list[0].originalSize);

    // An existing file stays as it is; memory output still works.
    const fs::path existing = dir.Path() / "existing";
    fs::create_directories(existing);
    WriteBytes(existing / name, {'k', 'e', 'e', 'p'});
    EXPECT_EQ(plugin.ExtractToFolderW(archive, 0, existing), ResultWriteError);
    EXPECT_EQ(ReadBytes(existing / name), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(plugin.ExtractW(archive, 0, member), ResultOk);

    // A link planted under the member's name is not followed, dangling or not.
    const fs::path planted = dir.Path() / "planted";
    fs::create_directories(planted);
    fs::create_symlink(dir.Path() / "target-that-must-not-appear", planted / name);
    EXPECT_EQ(plugin.ExtractToFolderW(archive, 0, planted), ResultWriteError);
    EXPECT_FALSE(fs::exists(dir.Path() / "target-that-must-not-appear"));
    WriteBytes(dir.Path() / "victim", {'v'});
    fs::remove(planted / name);
    fs::create_symlink(dir.Path() / "victim", planted / name);
    EXPECT_EQ(plugin.ExtractToFolderW(archive, 0, planted), ResultWriteError);
    EXPECT_EQ(ReadBytes(dir.Path() / "victim"), (std::vector<uint8_t>{'v'}));

    // A folder that does not exist cannot take the file.
    EXPECT_EQ(plugin.ExtractToFolderW(archive, 0, dir.Path() / "nowhere"), ResultWriteError);
}

TEST(ArchiveCache, BrowsingATenFaceCollectionParsesItOnce)
{
    Plugin plugin("fontsplit");
    ASSERT_TRUE(plugin.loaded());
    // The opens of a private copy: other tests read the system's font at the same time.
    lumo::ScratchFolder dir;
    const fs::path cjk = dir.Path() / "NotoSansCJK-Regular.ttc";
    fs::copy_file("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", cjk);
    OpenCounter opens(cjk);
    ASSERT_TRUE(opens.ok());
    std::vector<ArchiveEntryInfoW> list;
    ASSERT_EQ(plugin.ListW(cjk, list), ResultOk);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(opens.Take(), 2); // signature test and BuildListing
    const std::u16string name = Wide(cjk);
    for (const auto& record : list) {
        HLOCAL member = nullptr;
        ASSERT_EQ(plugin.GetFileW(name.c_str(), static_cast<intptr_t>(record.position), &member,
                                  InputFile | OutputMemory, nullptr, 0),
                  ResultOk);
        EXPECT_EQ(LocalSize(member), record.originalSize);
        LocalFree(member);
        EXPECT_EQ(opens.Take(), 1) << "position " << record.position; // ExtractMember only
    }
    // Listing again starts over.
    ASSERT_EQ(plugin.ListW(cjk, list), ResultOk);
    EXPECT_EQ(opens.Take(), 2);
}

TEST(ArchiveCache, UnknownPositionAnswersMinusOneThenTwoAndTheSeventeenthEvictsTheOldest)
{
    Plugin plugin("fontsplit");
    ASSERT_TRUE(plugin.loaded());
    lumo::ScratchFolder dir;
    std::vector<fs::path> archives;
    for (int i = 0; i < 17; ++i) {
        archives.push_back(dir.Path() / ("c" + std::to_string(i) + ".ttc"));
        fs::copy_file(Fixture("tiny.ttc"), archives.back());
    }
    std::vector<uint8_t> member;
    std::vector<ArchiveEntryInfoW> list;
    ASSERT_EQ(plugin.ListW(archives[0], list), ResultOk); // clears the cache; c0 is cached
    // Built by GetFileW itself: -1; the same request again finds the cached listing: 2.
    EXPECT_EQ(plugin.ExtractW(archives[1], 5, member), ResultNotImplemented);
    EXPECT_EQ(plugin.ExtractW(archives[1], 5, member), ResultUnsupported);
    EXPECT_EQ(plugin.ExtractW(archives[0], 5, member), ResultUnsupported);

    // c0 and c1 are cached; 15 more fill the ring and push c0 out.
    for (int i = 2; i < 17; ++i)
        ASSERT_EQ(plugin.ExtractW(archives[i], 0, member), ResultOk);
    EXPECT_EQ(plugin.ExtractW(archives[16], 5, member), ResultUnsupported);
    EXPECT_EQ(plugin.ExtractW(archives[1], 5, member), ResultUnsupported);
    EXPECT_EQ(plugin.ExtractW(archives[0], 5, member), ResultNotImplemented); // rebuilt

    // GetArchiveInfoW clears the cache again: c16 is built anew.
    ASSERT_EQ(plugin.ListW(archives[0], list), ResultOk);
    EXPECT_EQ(plugin.ExtractW(archives[16], 5, member), ResultNotImplemented);
}

TEST(ArchiveCache, CachedListingServesGetFileAfterTheFileChanged)
{
    Plugin plugin("fontsplit");
    ASSERT_TRUE(plugin.loaded());
    lumo::ScratchFolder dir;
    const fs::path archive = dir.Path() / "changing.ttc";
    fs::copy_file(Fixture("tiny.ttc"), archive);
    std::vector<ArchiveEntryInfoW> list;
    ASSERT_EQ(plugin.ListW(archive, list), ResultOk);
    ASSERT_EQ(list.size(), 2u);
    // Now a 12-face file: the cached two-face listing still decides which positions exist,
    // while the member comes from the file's current bytes.
    fs::copy_file(Fixture("twelve.ttc"), archive, fs::copy_options::overwrite_existing);
    std::vector<uint8_t> member;
    EXPECT_EQ(plugin.ExtractW(archive, 5, member), ResultUnsupported);
    ASSERT_EQ(plugin.ExtractW(archive, 1, member), ResultOk);
    EXPECT_TRUE(FreeTypeOpens(member));
}

TEST(ArchiveLookup, MemberNamesCompareWithoutCaseAndAnEmptyNameUsesThePosition)
{
    Plugin plugin("fontsplit");
    ASSERT_TRUE(plugin.loaded());
    const std::u16string archive = Wide(Fixture("tiny.ttc"));
    ArchiveEntryInfoW entry{};
    ASSERT_EQ(plugin.GetFileInfoW(archive.c_str(), 0, u"TINY01.TTF", InputFile, &entry), ResultOk);
    EXPECT_EQ(std::u16string(entry.fileName), u"tiny01.ttf");
    EXPECT_EQ(entry.position, 1u);
    EXPECT_STREQ(entry.method, "ttf");

    // No such name: the listing was just built, so -1; the record keeps only the name copied in.
    std::memset(&entry, 0, sizeof entry);
    entry.position = 77;
    EXPECT_EQ(plugin.GetFileInfoW(archive.c_str(), 0, u"tiny02.ttf", InputFile, &entry),
              ResultNotImplemented);
    EXPECT_EQ(std::u16string(entry.fileName), u"tiny02.ttf");
    EXPECT_EQ(entry.position, 77u);

    std::memset(&entry, 0, sizeof entry);
    entry.position = 1;
    ASSERT_EQ(plugin.GetFileInfoW(archive.c_str(), 0, u"", InputFile, &entry), ResultOk);
    EXPECT_EQ(std::u16string(entry.fileName), u"tiny01.ttf");

    ArchiveEntryInfo entry8{};
    entry8.position = 0;
    ASSERT_EQ(plugin.GetFileInfo(Fixture("tiny.ttc").c_str(), 0, "", InputFile, &entry8), ResultOk);
    EXPECT_STREQ(entry8.fileName, "tiny00.ttf");
    EXPECT_EQ(plugin.GetFileInfo(Fixture("tiny.ttc").c_str(), 0, "Tiny00.TTF", InputFile, &entry8), ResultOk);
    EXPECT_EQ(plugin.GetFileInfo(Fixture("tiny.ttc").c_str(), 0, "nope.ttf", InputFile, &entry8),
              ResultNotImplemented);
}

// Hosts probe with null pointers; each export checks them in a fixed order, and the two forms must
// agree on every answer.
TEST(ArchiveArguments, MissingPointersAnswerTheSameCodeInBothForms)
{
    Plugin plugin("fontsplit");
    ASSERT_TRUE(plugin.loaded());
    const std::u16string name = Wide(Fixture("tiny.ttc"));
    const std::string name8 = Fixture("tiny.ttc").string();
    HLOCAL handle = nullptr;
    ArchiveEntryInfoW entry{};
    ArchiveEntryInfo entry8{};
    struct Case {
        const char* what;
        std::function<int()> wide, narrow;
        int expected;
    };
    const Case cases[] = {
        {"listing, no handle", [&] { return plugin.GetArchiveInfoW(name.c_str(), 0, InputFile, nullptr); },
         [&] { return plugin.GetArchiveInfo(name8.c_str(), 0, InputFile, nullptr); }, ResultMemoryError},
        {"listing, no archive", [&] { return plugin.GetArchiveInfoW(nullptr, 0, InputFile, &handle); },
         [&] { return plugin.GetArchiveInfo(nullptr, 0, InputFile, &handle); }, ResultReadError},
        {"listing, neither", [&] { return plugin.GetArchiveInfoW(nullptr, 0, InputFile, nullptr); },
         [&] { return plugin.GetArchiveInfo(nullptr, 0, InputFile, nullptr); }, ResultMemoryError},
        {"look-up, no record", [&] { return plugin.GetFileInfoW(name.c_str(), 0, u"x", InputFile, nullptr); },
         [&] { return plugin.GetFileInfo(name8.c_str(), 0, "x", InputFile, nullptr); }, ResultMemoryError},
        {"look-up, no archive", [&] { return plugin.GetFileInfoW(nullptr, 0, u"x", InputFile, &entry); },
         [&] { return plugin.GetFileInfo(nullptr, 0, "x", InputFile, &entry8); }, ResultReadError},
        {"look-up, neither", [&] { return plugin.GetFileInfoW(nullptr, 0, u"x", InputFile, nullptr); },
         [&] { return plugin.GetFileInfo(nullptr, 0, "x", InputFile, nullptr); }, ResultMemoryError},
        {"memory output, no handle",
         [&] { return plugin.GetFileW(name.c_str(), 0, nullptr, InputFile | OutputMemory, nullptr, 0); },
         [&] { return plugin.GetFile(name8.c_str(), 0, nullptr, InputFile | OutputMemory, nullptr, 0); },
         ResultMemoryError},
        {"folder output, no folder",
         [&] { return plugin.GetFileW(name.c_str(), 0, nullptr, InputFile | OutputFolder, nullptr, 0); },
         [&] { return plugin.GetFile(name8.c_str(), 0, nullptr, InputFile | OutputFolder, nullptr, 0); },
         ResultWriteError},
        {"extraction, neither archive nor destination",
         [&] { return plugin.GetFileW(nullptr, 0, nullptr, InputFile | OutputMemory, nullptr, 0); },
         [&] { return plugin.GetFile(nullptr, 0, nullptr, InputFile | OutputMemory, nullptr, 0); },
         ResultReadError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.wide(), c.expected) << c.what;
        EXPECT_EQ(c.narrow(), c.expected) << c.what;
    }

    // The handle is emptied before the archive is looked at.
    for (const bool wide : {true, false}) {
        handle = reinterpret_cast<HLOCAL>(0x1234);
        EXPECT_EQ(wide ? plugin.GetArchiveInfoW(nullptr, 0, InputFile, &handle)
                       : plugin.GetArchiveInfo(nullptr, 0, InputFile, &handle),
                  ResultReadError);
        EXPECT_EQ(handle, nullptr) << wide;
    }
    // The wide record takes the name even when there is no archive; the 8-bit record changes only
    // when a member is found.
    std::memset(&entry, 0x5A, sizeof entry);
    EXPECT_EQ(plugin.GetFileInfoW(nullptr, 0, u"tiny01.ttf", InputFile, &entry), ResultReadError);
    EXPECT_EQ(std::u16string(entry.fileName), u"tiny01.ttf");
    EXPECT_EQ(entry.position, 0x5A5A5A5A5A5A5A5Au);
    ArchiveEntryInfo untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    entry8 = untouched;
    EXPECT_EQ(plugin.GetFileInfo(nullptr, 0, "tiny01.ttf", InputFile, &entry8), ResultReadError);
    EXPECT_EQ(std::memcmp(&entry8, &untouched, sizeof entry8), 0);
    EXPECT_EQ(plugin.GetFileInfo(name8.c_str(), 0, "nope.ttf", InputFile, &entry8), ResultNotImplemented);
    EXPECT_EQ(std::memcmp(&entry8, &untouched, sizeof entry8), 0);
}

TEST(ArchiveListing, AnEmptyArchiveListsTheTerminatorAlone)
{
    Plugin plugin("fontsplit");
    ASSERT_TRUE(plugin.loaded());
    lumo::ScratchFolder dir;
    std::vector<uint8_t> empty = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0};
    WriteBytes(dir.Path() / "empty.ttc", empty);
    const std::u16string name = Wide(dir.Path() / "empty.ttc");
    HLOCAL list = nullptr;
    ASSERT_EQ(plugin.GetArchiveInfoW(name.c_str(), 0, InputFile, &list), ResultOk);
    EXPECT_EQ(LocalSize(list), sizeof(ArchiveEntryInfoW));
    EXPECT_EQ(static_cast<const ArchiveEntryInfoW*>(LocalLock(list))->method[0], 0);
    LocalUnlock(list);
    LocalFree(list);
    ASSERT_EQ(plugin.GetArchiveInfo((dir.Path() / "empty.ttc").c_str(), 0, InputFile, &list), ResultOk);
    EXPECT_EQ(LocalSize(list), sizeof(ArchiveEntryInfo));
    LocalFree(list);
}
