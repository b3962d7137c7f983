#include <gtest/gtest.h>

#include "platform/platform.h"
#include "viewer/qt/type_names.h"

using namespace lumo;

TEST(MimeTypeNames, NamesFollowTheExtension)
{
    MimeTypeNames names;
    const std::u16string png = names.TypeName(u"holiday.png");
    const std::u16string jpeg = names.TypeName(u"a.jpg");
    const std::u16string text = names.TypeName(u"notes.txt");
    EXPECT_FALSE(png.empty());
    EXPECT_NE(png, jpeg);
    EXPECT_NE(png, text);
    EXPECT_EQ(names.TypeName(u"other.PNG"), png); // patterns match without case
    EXPECT_EQ(names.TypeName(u"b.jpeg"), jpeg);
    // Nothing is opened: the names belong to no file, and a whole-name pattern does not split
    // the ".txt" group.
    EXPECT_EQ(names.TypeName(u"CMakeLists.txt"), text);
    EXPECT_EQ(MimeTypeNames().TypeName(u"CMakeLists.txt"), text);
    EXPECT_FALSE(names.TypeName(u"Makefile").empty());
}

TEST(MimeTypeNames, TypeSortGroupsFilesByTheirTypeName)
{
    MimeTypeNames names;
    PathList list = {u"/f/c.png", u"/f/b.txt", u"/f/a.png", u"/f/d.jpg", u"/f/e.txt"};
    ViewerSettings settings;
    settings.SortMethod = 3;
    SortFileList(list, settings, &names);
    // "JPEG image" < "plain text document" < "PNG image" without case; names order each group.
    const PathList expected = {u"/f/d.jpg", u"/f/b.txt", u"/f/e.txt", u"/f/a.png", u"/f/c.png"};
    EXPECT_EQ(list, expected);
}
