/*
 * Tests the INI profile functions through their public interface, on real files in a scratch
 * folder. Most tests write a file's exact bytes, call the read or write functions, and compare the
 * returned values or the bytes left in the file. The reading tests fix the matching, trimming,
 * number and cut-off rules; the writing tests fix where new lines go, what is refused and what
 * survives the replacement. Others change the file between reads, or during them from another
 * thread, to show that a reader does not answer from outdated contents.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"

using namespace lumo;
namespace fs = std::filesystem;

namespace {

class Ini : public ::testing::Test {
  protected:
    static constexpr char kFile[] = "Lumo64.ini";

    void Write(const std::string& text) { dir_.Write(kFile, text); }
    std::string Read() const { return dir_.Read(kFile); }
    // The marker default tells a missing key from one that is present but empty, which reads as
    // "".
    std::u16string Str(std::u16string_view section, std::u16string_view key, size_t capacity = 260)
    {
        return GetProfileString(section, key, u"<default>", path_, capacity);
    }

    // Has to be declared before path_, whose initialiser calls it; members are initialised in
    // declaration order.
    ScratchFolder dir_;
    const std::string path_ = dir_.File(kFile);
};

} // namespace

TEST_F(Ini, ReadsValuesAsTheOriginalProfileFunctionsDid)
{
    Write("Orphan=outside any section\n"
          "[SystemSetting]\n"
          "; Anime=1 is only a comment\n"
          "Anime=Yes\n"
          "  English =  TRUE  \n"
          "WindowLeft= 4294967286\n"
          "ScrollDot=  -12abc\n"
          "ZoomStep=abc\n"
          "Octal=010\n"
          "Plus=+5\n"
          "Empty=\n"
          "Dup=first\n"
          "DUP=second\n"
          "Str=a=b\n"
          "not a key line\n"
          "WICExt=.bmp.jpeg\t\n"
          "[ viewsetting ]\n"
          "SortMethod= 4\n"
          "[SYSTEMSETTING]\n"
          "Later=in a second section of the same name\n");

    struct StringCase {
        std::u16string section, key, value;
    };
    // "Str" shows that a line is split at its first "=", so later ones belong to the value.
    // "WICExt" ends in a tab in the file, which is trimmed.
    const StringCase strings[] = {
        {u"SystemSetting", u"anime", u"Yes"},
        {u"systemsetting", u"English", u"TRUE"},
        {u"SystemSetting", u"Empty", u""},
        {u"SystemSetting", u"Dup", u"first"},
        {u"SystemSetting", u"Str", u"a=b"},
        {u"SystemSetting", u"WICExt", u".bmp.jpeg"},
        {u"ViewSetting", u"SortMethod", u"4"},
        {u"SystemSetting", u"Orphan", u"<default>"},
        {u"SystemSetting", u"not a key line", u"<default>"},
        {u"SystemSetting", u"; Anime", u"<default>"},
        {u"SystemSetting", u"Later", u"<default>"}, // the first section of a name wins
        {u"Missing", u"Anime", u"<default>"},
    };
    for (const StringCase& c : strings)
        EXPECT_EQ(Str(c.section, c.key), c.value) << std::string(c.key.begin(), c.key.end());

    struct IntCase {
        std::u16string key;
        int value;
    };
    // "Octal" is read as decimal despite its leading zero. "Empty" gives the fallback 77, but
    // "abc" gives 0, because a value that is present and has no leading digits does not count as
    // missing.
    const IntCase ints[] = {
        {u"WindowLeft", -10}, {u"ScrollDot", -12}, {u"ZoomStep", 0}, {u"Octal", 10},
        {u"Plus", 5},         {u"Empty", 77},      {u"Missing", 77},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(GetProfileInt(u"SystemSetting", c.key, 77, path_), c.value)
            << std::string(c.key.begin(), c.key.end());
}

TEST_F(Ini, ValueIsCutToTheCallersBuffer)
{
    Write("[A]\nk=fontsheet\nlong=" + std::string(1 << 20, 'x') + "\n");
    // Two units longer than the capacity passed below, so a write past the limit lands on a "#"
    // that can be checked.
    char16_t buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // A capacity of 4 leaves room for three units and the terminator; index 4 must stay untouched.
    // The default is cut in the same way.
    EXPECT_EQ(GetProfileString(u"A", u"k", u"", buffer, 4, path_), 3u);
    EXPECT_EQ(std::u16string(buffer), u"fon");
    EXPECT_EQ(buffer[4], u'#');
    EXPECT_EQ(GetProfileString(u"A", u"missing", u"default", buffer, 4, path_), 3u);
    EXPECT_EQ(std::u16string(buffer), u"def");

    // The capacity defaults to 260, terminator included, so 259 of the 1048576 units come back.
    EXPECT_EQ(Str(u"A", u"long"), std::u16string(259, u'x'));
}

TEST_F(Ini, OddFilesReadWithoutTrouble)
{
    // No file at all: every read gives its default.
    EXPECT_EQ(Str(u"A", u"k"), u"<default>");
    EXPECT_EQ(GetProfileInt(u"A", u"k", 25, path_), 25);

    Write("\xEF\xBB\xBF[A]\r\nk=v\r\nn= 320\r\n"); // BOM and CRLF
    EXPECT_EQ(Str(u"A", u"k"), u"v");
    EXPECT_EQ(GetProfileInt(u"A", u"n", 0, path_), 320);

    Write("[A]\nk=v"); // no final line break
    EXPECT_EQ(Str(u"A", u"k"), u"v");

    Write("[A]\nk=\xFF\xFE ok\n[\xC3\x28]\nk=w\n"); // invalid UTF-8 keeps its bytes as escapes
    EXPECT_EQ(Str(u"A", u"k"), u"\xDCFF\xDCFE ok");

    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the "e" of "el" would be read as part of \x9F.
    Write("[A]\nschl\xC3\xBC\xC3\x9F"
          "el=\xE6\x97\xA5\xE6\x9C\xAC\n"); // keys and values beyond ASCII
    // The small u umlaut in the file has to match the capital one asked for here, so folding the
    // letters A to Z alone would not do.
    EXPECT_EQ(Str(u"a", u"SCHL\u00DC\u00DFEL"), u"\u65E5\u672C");
}

TEST_F(Ini, WriteReplacesInPlaceAndKeepsEveryOtherLine)
{
    Write("; Lumo64 settings\r\n"
          "[SystemSetting]\r\n"
          "CgOnlyMode= OFF\r\n"
          "\r\n"
          "[ViewSetting]\r\n"
          "  ; window\r\n"
          "fitin = OFF\r\n"
          "FitIn=second\r\n"
          "SortMethod= 1\r\n"
          "\r\n"
          "[KeySetting]\r\n"
          "Next=RIGHT\r\n");
    // Values are passed with their leading blank, since the writer puts the text straight after
    // "=".
    ASSERT_TRUE(WriteProfileString(u"ViewSetting", u"FitIn", u" ON", path_));
    ASSERT_TRUE(WriteProfileString(u"ViewSetting", u"WindowLeft", u" 4294967286", path_));
    ASSERT_TRUE(WriteProfileString(u"SystemSetting", u"CgOnlyMode", u" ON", path_));
    // The replaced line keeps the file's spelling "fitin" but loses the blank before "=", and the
    // duplicate "FitIn" is left alone. The new key goes after the section's last non-blank line,
    // so the empty line still separates the sections, and it takes the file's CRLF ending.
    EXPECT_EQ(Read(), "; Lumo64 settings\r\n"
                      "[SystemSetting]\r\n"
                      "CgOnlyMode= ON\r\n"
                      "\r\n"
                      "[ViewSetting]\r\n"
                      "  ; window\r\n"
                      "fitin= ON\r\n"
                      "FitIn=second\r\n"
                      "SortMethod= 1\r\n"
                      "WindowLeft= 4294967286\r\n"
                      "\r\n"
                      "[KeySetting]\r\n"
                      "Next=RIGHT\r\n");
    EXPECT_EQ(Str(u"ViewSetting", u"FitIn"), u"ON"); // the blank after "=" is read away
    EXPECT_EQ(GetProfileInt(u"ViewSetting", u"WindowLeft", 0, path_), -10);
}

TEST_F(Ini, WriteAddsSectionsAndCreatesTheFile)
{
    // No file exists yet, so this write creates it, with LF line ends.
    ASSERT_TRUE(WriteProfileString(u"ViewSetting", u"WindowMode", u" OFF", path_));
    ASSERT_TRUE(WriteProfileString(u"ViewSetting", u"SortMethod", u" 4", path_));
    ASSERT_TRUE(WriteProfileString(u"SystemSetting", u"CgOnlyMode", u" OFF", path_));
    EXPECT_EQ(Read(), "[ViewSetting]\nWindowMode= OFF\nSortMethod= 4\n[SystemSetting]\nCgOnlyMode= OFF\n");

    Write("\xEF\xBB\xBF[A]\nk=v"); // BOM kept, missing final break supplied
    ASSERT_TRUE(WriteProfileString(u"B", u"x", u"1", path_));
    EXPECT_EQ(Read(), "\xEF\xBB\xBF[A]\nk=v\n[B]\nx=1\n");
    // Section A is no longer the last one, so the key has to be inserted before [B] and not
    // appended to the file.
    ASSERT_TRUE(WriteProfileString(u"A", u"j", u"2", path_));
    EXPECT_EQ(Read(), "\xEF\xBB\xBF[A]\nk=v\nj=2\n[B]\nx=1\n");
}

TEST_F(Ini, WriteRefusesTextThatWouldForgeLines)
{
    Write("[A]\nk=v\n");
    EXPECT_FALSE(WriteProfileString(u"A", u"k", u"x\n[Evil]\nk=1", path_));
    EXPECT_FALSE(WriteProfileString(u"A", u"k=1\nj", u"x", path_));
    EXPECT_FALSE(WriteProfileString(u"A]\n[B", u"k", u"x", path_));
    // Holds no line break, but an empty section name is refused as well.
    EXPECT_FALSE(WriteProfileString(u"", u"k", u"x", path_));
    EXPECT_EQ(Read(), "[A]\nk=v\n");
}

TEST_F(Ini, WriteKeepsModeAndLinksAndLeavesNoTemporaryFile)
{
    Write("[A]\nk=v\n");
    ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
    const std::string link = dir_.File("link.ini");
    fs::create_symlink(path_, link);
    // Written through the link: renaming the new file over the link's own name would turn the link
    // into a plain file and leave the target old.
    ASSERT_TRUE(WriteProfileString(u"A", u"k", u"w", link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(), "[A]\nk=w\n");
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Exactly the settings file and the link; a leftover temporary file would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 2);

    // A missing folder is a failure; the writer does not create it.
    EXPECT_FALSE(WriteProfileString(u"A", u"k", u"x", (dir_.Path() / "no such folder" / "x.ini").string()));
}

TEST_F(Ini, ReadsSeeEveryChangeOfTheFile)
{
    // Each step changes the file behind the module's back and reads straight after it; a reader
    // must never answer from the file as it was.
    struct Step {
        const char* name;
        std::function<void()> change;
        int expected;
    };
    // Renaming puts a different file under the old name, unlike Write with the same name, which
    // the steps use for changes in place.
    const auto replace = [this](const std::string& text) {
        const std::string next = dir_.Write("next.ini", text);
        ASSERT_EQ(std::rename(next.c_str(), path_.c_str()), 0);
    };
    // The order matters, as each step starts from the file the one before it left. The expected
    // values differ from step to step, so an answer held over from the previous step fails; 0 is
    // the fallback for a missing file.
    const Step steps[] = {
        {"missing", [] {}, 0},
        {"appears", [this] { Write("[A]\nk=1\n"); }, 1},
        {"same size, in place", [this] { Write("[A]\nk=2\n"); }, 2},
        {"same size, in place again", [this] { Write("[A]\nk=3\n"); }, 3},
        {"same size, new file", [&] { replace("[A]\nk=4\n"); }, 4},
        {"removed", [this] { fs::remove(path_); }, 0},
        {"back again", [this] { Write("[A]\nk=5\n"); }, 5},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(GetProfileInt(u"A", u"k", 0, path_), step.expected) << step.name;
    }
    const std::string other = dir_.Write("other.ini", "[A]\nk=9\n");
    EXPECT_EQ(GetProfileInt(u"A", u"k", 0, other), 9);
    // Reading another path in between must not change or replace the answer for the first.
    EXPECT_EQ(GetProfileInt(u"A", u"k", 0, path_), 5);
}

TEST_F(Ini, ReadsSeeWritesThroughTheModuleUnderAnyName)
{
    Write("[A]\nk=1\n");
    const std::string link = dir_.File("link.ini");
    fs::create_symlink(path_, link);
    // Both names are read before the first write, so anything kept for either of them is out of
    // date afterwards and has to be noticed.
    for (const std::string* reader : {&path_, &link})
        ASSERT_EQ(GetProfileInt(u"A", u"k", 0, *reader), 1);

    ASSERT_TRUE(WriteProfileString(u"A", u"k", u"2", path_));
    EXPECT_EQ(GetProfileInt(u"A", u"k", 0, path_), 2);
    EXPECT_EQ(GetProfileInt(u"A", u"k", 0, link), 2);
    ASSERT_TRUE(WriteProfileString(u"A", u"k", u"3", link));
    EXPECT_EQ(GetProfileInt(u"A", u"k", 0, path_), 3);
    EXPECT_EQ(GetProfileInt(u"A", u"k", 0, link), 3);
}

TEST_F(Ini, ThreadsReadWhileTheFileIsWritten)
{
    Write("[A]\nk=0\nj=fixed\n");
    constexpr int kWrites = 50;
    std::atomic<bool> done = false;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> readers;
    // The threads use this function's locals by reference, so they must be joined before it
    // returns.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            int last = 0;
            while (!done) {
                // The fallback of -1 is below any value of last, so a read that finds the file
                // missing or the key gone is counted as wrong too.
                const int k = GetProfileInt(u"A", u"k", -1, path_);
                // Values only grow, so a reader that saw one never sees an older one after it.
                if (k < last || k > kWrites || Str(u"A", u"j") != u"fixed")
                    ++wrong;
                last = k;
            }
        });
    // Failures are counted and checked after the joins: an ASSERT inside the loop would return
    // while threads are still joinable, and destroying those ends the process.
    int failedWrites = 0;
    for (int i = 1; i <= kWrites; ++i)
        failedWrites += !WriteProfileString(u"A", u"k", AnsiToWide(std::to_string(i)), path_);
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(GetProfileInt(u"A", u"k", 0, path_), kWrites);
}

TEST_F(Ini, BatchWriteAppliesInOrderOrNotAtAll)
{
    Write("[ViewSetting]\nFitIn= OFF\n");
    // The third write returns to the first section after the second has added a new one, so each
    // has to see the result of those before it.
    const ProfileWrite writes[] = {
        {u"ViewSetting", u"FitIn", u" ON"},
        {u"SystemSetting", u"CgOnlyMode", u" OFF"},
        {u"ViewSetting", u"SortMethod", u" 4"},
    };
    ASSERT_TRUE(WriteProfileStrings(writes, path_));
    EXPECT_EQ(Read(), "[ViewSetting]\nFitIn= ON\nSortMethod= 4\n[SystemSetting]\nCgOnlyMode= OFF\n");

    // The first write is valid on its own; FitIn must still read ON because the line break in the
    // second rejects the whole batch.
    const ProfileWrite refused[] = {{u"ViewSetting", u"FitIn", u" OFF"}, {u"ViewSetting", u"Bad", u"a\nb"}};
    EXPECT_FALSE(WriteProfileStrings(refused, path_));
    EXPECT_EQ(Read(), "[ViewSetting]\nFitIn= ON\nSortMethod= 4\n[SystemSetting]\nCgOnlyMode= OFF\n");
}
