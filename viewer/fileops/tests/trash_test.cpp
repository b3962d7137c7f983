/*
 * Runs MoveToTrash and EscapeTrashPath against real files, then reads back the trashed file and
 * its info file. A test that moves a file builds its Scratch first, because the constructor points
 * XDG_DATA_HOME into the scratch tree and MoveToTrash reads that variable on each call. The last
 * test leaves that tree for /dev/shm, so it has to clean up after itself.
 */
#include "viewer/fileops/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>

#include "viewer/fileops/tests/fileops_fixture.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Scratch;

TEST(Trash, FileAndInfoLandInTheHomeTrash)
{
    Scratch scratch;
    const std::string file = scratch.Write("pics/my photo é.png", "PIXELS");
    const TrashResult result = MoveToTrash(file);
    ASSERT_TRUE(result) << result.error;

    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(result.trashedPath, (scratch.Trash() / "files" / "my photo é.png").string());
    EXPECT_EQ(ReadFile(result.trashedPath), "PIXELS");
    EXPECT_EQ(result.infoPath, (scratch.Trash() / "info" / "my photo é.png.trashinfo").string());
    const std::string info = ReadFile(result.infoPath);
    // MoveToTrash resolves the folder with realpath, so the expected path starts from the
    // canonical root; a scratch root reached through a link would not match otherwise.
    const std::string head = "[Trash Info]\nPath=" + EscapeTrashPath(fs::canonical(scratch.Root()).string()) +
                             "/pics/my%20photo%20%C3%A9.png\nDeletionDate=";
    // An assertion, since the substr below throws when the info text is shorter than the head.
    ASSERT_EQ(info.substr(0, head.size()), head);
    // Local time, "YYYY-MM-DDThh:mm:ss".
    const std::string date = info.substr(head.size());
    // Here 'd' stands for a digit and every other character for itself. The lengths must agree
    // before the loop indexes both strings.
    const std::string shape = "dddd-dd-ddTdd:dd:dd\n";
    ASSERT_EQ(date.size(), shape.size()) << info;
    for (size_t i = 0; i < shape.size(); ++i) {
        EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0
                                    : date[i] == shape[i])
            << info;
    }
}

// The second move finds a.png.trashinfo taken, so its exclusive create fails with EEXIST and try 2
// uses a.2.png for the file and its info alike.
TEST(Trash, SameNameTwiceKeepsBoth)
{
    Scratch scratch;
    fs::create_directories(scratch.Root() / "other");
    const TrashResult first = MoveToTrash(scratch.Write("pics/a.png", "one"));
    const TrashResult second = MoveToTrash(scratch.Write("other/a.png", "two"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.trashedPath, second.trashedPath);
    EXPECT_EQ(ReadFile(first.trashedPath), "one");
    EXPECT_EQ(ReadFile(second.trashedPath), "two");
    EXPECT_NE(ReadFile(second.infoPath).find("/other/a.png\n"), std::string::npos);
    EXPECT_EQ(fs::path(second.infoPath).filename().string(),
              fs::path(second.trashedPath).filename().string() + ".trashinfo");
}

TEST(Trash, AVeryLongNameStillFitsWithItsInfoSuffix)
{
    Scratch scratch;
    // 244 bytes, or 254 with the ten of ".trashinfo". TrashName leaves the stem 255 - 10 - 4 = 241
    // bytes, so the 240 fit.
    const std::string name = std::string(240, 'x') + ".png";
    const TrashResult result = MoveToTrash(scratch.Write("pics/" + name, "z"));
    ASSERT_TRUE(result) << result.error;
    EXPECT_LE(fs::path(result.infoPath).filename().string().size(), 255u);
    EXPECT_EQ(fs::path(result.trashedPath).extension(), ".png");
    EXPECT_EQ(ReadFile(result.trashedPath), "z");
}

TEST(Trash, NothingIsRemovedWhenTheTrashCannotBeUsed)
{
    Scratch scratch;
    // A plain file where the trash folder should be.
    fs::create_directories(scratch.Root() / "data");
    // MakeDirs accepts the existing entry and the device matches, so the home trash is chosen;
    // opening it with O_DIRECTORY then fails, and the volume trash is not tried instead.
    scratch.Write("data/Trash", "not a folder");
    const std::string file = scratch.Write("pics/a.png", "keep");
    EXPECT_FALSE(MoveToTrash(file));
    EXPECT_EQ(ReadFile(file), "keep");

    // The lstat of the entry fails before a trash folder is looked for, so its errno comes back
    // unchanged.
    EXPECT_EQ(MoveToTrash((scratch.Root() / "pics" / "missing.png").string()).error, ENOENT);
}

TEST(Trash, ALinkIsTrashedAsTheLink)
{
    Scratch scratch;
    const std::string target = scratch.Write("dest/real.png", "real");
    const fs::path link = scratch.Root() / "pics" / "link.png";
    fs::create_symlink(target, link);
    const TrashResult result = MoveToTrash(link.string());
    ASSERT_TRUE(result);
    EXPECT_TRUE(fs::is_symlink(result.trashedPath));
    EXPECT_EQ(ReadFile(target), "real");
}

// Escaping goes byte by byte, so one three-byte UTF-8 character becomes three escapes. "%" is
// escaped too, which keeps the result reversible, and an escaped newline cannot start a new line
// in the info file.
TEST(Trash, EscapingKeepsUnreservedCharactersOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b-c_d.e!~*'()", "/a/b-c_d.e!~*'()"},
        {"/a b/%#?", "/a%20b/%25%23%3F"},
        {"/\xE3\x81\x82", "/%E3%81%82"},
        {"/new\nline", "/new%0Aline"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeTrashPath(c.in), c.out) << c.in;
    }
}

// Another file system gets a trash of its own at the top of its mount. /dev/shm is usually a
// separate tmpfs; where it is not, there is nothing to show here.
TEST(Trash, OtherFileSystemUsesTheVolumeTrash)
{
    Scratch scratch;
    struct stat shm {};
    struct stat home {};
    fs::create_directories(scratch.Root() / "data");
    if (::stat("/dev/shm", &shm) != 0 || ::stat((scratch.Root() / "data").c_str(), &home) != 0 ||
        shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no separate writable /dev/shm";
    }
    const fs::path volumeTrash = fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid()));
    // Remembered so that the cleanup does not delete a trash the user already had on this mount.
    const bool existed = fs::exists(volumeTrash);
    const std::string name = "lumo-trash-test-" + std::to_string(getpid()) + ".png";
    const fs::path file = fs::path("/dev/shm") / name;
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is moved.
    std::ofstream(file) << "shm";

    const TrashResult result = MoveToTrash(file.string());
    ASSERT_TRUE(result) << result.error;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fs::path(result.trashedPath).parent_path(), volumeTrash / "files");
    EXPECT_EQ(ReadFile(result.trashedPath), "shm");
    // The path is relative to the top of the mount.
    EXPECT_NE(ReadFile(result.infoPath).find("\nPath=" + name + "\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::lstat(volumeTrash.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());

    fs::remove(result.trashedPath);
    fs::remove(result.infoPath);
    if (!existed) {
        fs::remove_all(volumeTrash);
    }
}

} // namespace
} // namespace lumo
