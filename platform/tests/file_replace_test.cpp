#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/fd_io.h"
#include "platform/tests/scratch_folder.h"

namespace lumo {
namespace {

int Refuse(const char*, const char*)
{
    errno = EEXIST;
    return -1;
}

// Whatever step fails, the old file stays whole and nothing is left beside it; when none fails,
// the new contents and mode are in place under the old name.
TEST(WriteBesideThenRename, ReplacesWholeOrLeavesTheOldFile)
{
    struct Case {
        const char* name;
        int fillError;
        RenameFunction rename;
        int expected;
        const char* contents;
    } cases[] = {
        {"written", 0, ::rename, 0, "new contents"},
        {"fill fails", ENOSPC, ::rename, ENOSPC, "old"},
        {"rename refuses", 0, Refuse, EEXIST, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string target = folder.Write("settings.ini", "old");
        const auto fill = [&c](int fd) {
            const std::string_view text = "new contents";
            return WriteFully(fd, text.data(), text.size()) ? c.fillError : errno;
        };
        EXPECT_EQ(WriteBesideThenRename(target, 0640, fill, c.rename), c.expected);
        EXPECT_EQ(folder.Read("settings.ini"), c.contents);
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            ++files;
        EXPECT_EQ(files, 1u);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        if (c.expected == 0) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
    }
}

// A target in a folder that cannot be written to gives the reason and touches nothing.
TEST(WriteBesideThenRename, FolderMissing)
{
    ScratchFolder folder;
    bool called = false;
    const int error = WriteBesideThenRename(folder.File("gone/settings.ini"), 0644, [&called](int) {
        called = true;
        return 0;
    });
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace lumo
