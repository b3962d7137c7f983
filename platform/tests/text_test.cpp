#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

using namespace lumo;

// Without setlocale the process runs in the C locale, which counts as UTF-8 here.
TEST(Conversion, PlainCLocaleMeansUtf8)
{
    EXPECT_TRUE(AnsiIsUtf8());
}

TEST(Conversion, Utf8RoundTripsAndDefinesEveryInvalidSequence)
{
    struct Case {
        std::string bytes;
        std::u16string wide;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", u"\u00E9\u65E5\U0001F600"},
        {"a\xFF" "b", u"a\xDCFF" "b"},             // stray byte kept as an escape unit
        {"\xC0\xAF", u"\xDCC0\xDCAF"},              // overlong form
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},   // encoded surrogate
        {"\xE6\x97", u"\xDCE6\xDC97"},              // cut short at the end
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToWide(c.bytes), c.wide) << c.bytes;
        EXPECT_EQ(WideToAnsi(c.wide), c.bytes) << c.bytes;  // every byte comes back
    }
    // A lone surrogate that no byte stands for has no 8-bit form.
    EXPECT_EQ(WideToAnsi(u"a\xD800z"), "a?z");
    EXPECT_EQ(WideToAnsi(u"\xDC00"), "?");
}

TEST(Conversion, BufferFormsCutWholeCharactersAndNeverOverrun)
{
    char narrow[8];
    std::memset(narrow, 'X', sizeof narrow);
    // Room for 4 bytes: the second three-byte character does not fit.
    EXPECT_EQ(WideToAnsi(u"\u65E5\u672C", narrow, 5), 3u);
    EXPECT_STREQ(narrow, "\xE6\x97\xA5");
    EXPECT_EQ(narrow[5], 'X');
    EXPECT_EQ(WideToAnsi(u"abc", narrow, 1), 0u);
    EXPECT_EQ(narrow[0], '\0');
    narrow[0] = 'X';
    EXPECT_EQ(WideToAnsi(u"abc", narrow, 0), 0u);
    EXPECT_EQ(narrow[0], 'X');

    char16_t wide[6];
    std::fill(std::begin(wide), std::end(wide), u'X');
    // Room for 2 units: the surrogate pair is not split.
    EXPECT_EQ(AnsiToWide("a\xF0\x9F\x98\x80", wide, 3), 1u);
    EXPECT_EQ(std::u16string(wide), u"a");
    EXPECT_EQ(wide[3], u'X');
    EXPECT_EQ(AnsiToWide("a\xF0\x9F\x98\x80", wide, 4), 3u);
    EXPECT_EQ(std::u16string(wide), u"a\U0001F600");

    EXPECT_EQ(CopyToBuffer(std::u16string_view(u"fontsheet"), wide, 5), 4u);
    EXPECT_EQ(std::u16string(wide), u"font");
}

// The iconv route for a locale whose character set is not UTF-8. The locale is compiled into a
// private folder, so nothing on the machine changes.
TEST(Conversion, LegacyLocaleGoesThroughItsCharacterSet)
{
    const auto dir = std::filesystem::temp_directory_path() / ("lumo-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string command = "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1").string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "localedef cannot build a Latin-1 locale here";
    }
    setenv("LOCPATH", dir.c_str(), 1);
    const bool set = std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
    if (set) {
        EXPECT_FALSE(AnsiIsUtf8());
        EXPECT_EQ(AnsiToWide("caf\xE9"), u"caf\u00E9");
        EXPECT_EQ(WideToAnsi(u"caf\u00E9"), "caf\xE9");
        EXPECT_EQ(WideToAnsi(u"\u65E5x"), "?x");  // not in Latin-1
        char out[4];
        EXPECT_EQ(WideToAnsi(u"\u00E9\u00E9\u00E9\u00E9", out, sizeof out), 3u);
        EXPECT_STREQ(out, "\xE9\xE9\xE9");
    }
    std::setlocale(LC_CTYPE, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(set);
    EXPECT_TRUE(AnsiIsUtf8());
}

TEST(Compare, LogicalOrderOfTheShell)
{
    struct Case {
        std::u16string a, b;
        int expected;
    };
    const Case cases[] = {
        {u"a9", u"a10", -1},
        {u"a10", u"b", -1},
        {u"B", u"a", 1},
        {u"abc", u"ABC", 0},
        {u"a1", u"a01", 0},
        {u"x2y", u"x10y", -1},
        {u"a", u"a1", -1},
        {u"a.jpg", u"a1.jpg", -1},     // punctuation before digits
        {u"_a", u"1", -1},
        {u"9", u"a", -1},              // digits before letters
        {u"99999999999999999999", u"100000000000000000000", -1},  // no overflow
        {u"file0010", u"file9", 1},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 0},  // case folding beyond ASCII
        {u"z", u"\u00E9", -1},
        {u"", u"", 0},
        {u"", u"a", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareLogical(c.a, c.b), c.expected) << std::string(c.a.begin(), c.a.end());
        EXPECT_EQ(CompareLogical(c.b, c.a), -c.expected);
    }
}

TEST(Compare, LogicalSortOfAFolder)
{
    std::vector<std::u16string> names = {u"b.jpg", u"a10.jpg", u"readme.txt", u"a9.png"};
    std::sort(names.begin(), names.end(),
              [](const auto& x, const auto& y) { return CompareLogical(x, y) < 0; });
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a9.png", u"a10.jpg", u"b.jpg", u"readme.txt"}));
}

TEST(Compare, PlainCompareFoldsOnlyAToZ)
{
    EXPECT_EQ(CompareFoldAZ(u"ABC", u"abc"), 0);
    EXPECT_LT(CompareFoldAZ(u"a", u"B"), 0);
    EXPECT_GT(CompareFoldAZ(u"ab", u"a"), 0);
    EXPECT_GT(CompareFoldAZ(u"Z", u"_"), 0);  // "z" after "_" once folded
    EXPECT_NE(CompareFoldAZ(u"\u00C9", u"\u00E9"), 0);
    EXPECT_TRUE(EqualsFoldAZ(u"/Pics/A.JPG", u"/pics/a.jpg"));
    EXPECT_FALSE(EqualsFoldAZ(u"a", u"ab"));
}

TEST(Compare, LocaleCompareIgnoresCase)
{
    EXPECT_EQ(CompareLocaleNoCase(u"Readme", u"README"), 0);
    EXPECT_EQ(CompareLocaleNoCase(u"\u00C9t\u00E9", u"\u00E9t\u00E9"), 0);
    EXPECT_LT(CompareLocaleNoCase(u"a", u"B"), 0);
    EXPECT_GT(CompareLocaleNoCase(u"b10", u"b1"), 0);
    EXPECT_TRUE(EqualsNoCase(u"SAMPLE00.TTF", u"sample00.ttf"));
    EXPECT_FALSE(EqualsNoCase(u"sample00.ttf", u"sample01.ttf"));
}
