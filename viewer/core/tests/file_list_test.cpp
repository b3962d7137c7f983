#include "viewer/core/file_list.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(FileList, NeighboursFollowTheStepDirection)
{
    FileList list;
    list.Assign({u"a", u"b", u"c", u"d", u"e"}, 2);
    const struct {
        int index;
        int direction;
        PathList expected;
    } cases[] = {
        {2, +1, {u"d", u"b", u"e"}},
        {2, -1, {u"b", u"d", u"a"}},
        {0, +1, {u"b", u"c"}}, // nothing before the first
        {0, -1, {u"b"}},       // backwards at the start: only the one just left
        {4, +1, {u"d"}},
        {3, +1, {u"e", u"c"}},
    };
    for (const auto& c : cases) {
        list.index = c.index;
        EXPECT_EQ(list.Neighbours(c.direction), c.expected) << c.index << " " << c.direction;
    }
    list.lastIndex = -1; // the last file went: no file open, nothing around it
    EXPECT_TRUE(list.Neighbours(+1).empty());
}

} // namespace
} // namespace lumo
