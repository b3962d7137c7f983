/*
 * Checks how archive member names become file names, and how the private temporary folder is made,
 * located, filled and removed. The tests use the real file system inside a ScratchFolder and read
 * modes with lstat, which reports a link itself and not its target. The folder test is one
 * sequence: the folder made first is later opened up, linked to, filled and removed, so its steps
 * rely on their order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "viewer/imaging/temp_folder.h"
#include "viewer/imaging/tests/test_support.h"

using namespace lumo;
using namespace lumo::test;

TEST(PlainMemberName, NamesCannotLeaveTheFolder)
{
    // Both kinds of slash separate folders and the last part is kept. It gets a "_" in front when
    // it is empty or begins with a dot, and control characters drop out.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"pic.png", "pic.png"},
        {"a/b/pic.png", "pic.png"},
        {"..\\..\\windows\\pic.png", "pic.png"},
        {"../../../etc/passwd", "passwd"},
        {"..", "_.."},
        {".", "_."},
        {"", "_"},
        {"dir/", "_"},
        {".bashrc", "_.bashrc"},
        {"../.hidden.png", "_.hidden.png"},
        {"a\nb\x01.png", "ab.png"},
        {"\xe5\x86\x99\xe7\x9c\x9f.jpg", "\xe5\x86\x99\xe7\x9c\x9f.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainMemberName(c.in), c.out) << c.in;

    // Too long for a file name: shortened, extension kept, no UTF-8 sequence cut.
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "\xe5\x86\x99"; // 300 bytes
    const std::string plain = PlainMemberName(longName + ".png");
    EXPECT_LE(plain.size(), 255u);
    EXPECT_EQ(plain.substr(plain.size() - 4), ".png");
    // The characters are three bytes each, so a remainder would mean a cut inside one. With ".png"
    // taken off, 251 bytes are left, so the longest stem that passes is 249 bytes, or 83
    // characters.
    EXPECT_EQ((plain.size() - 4) % 3, 0u);
}

TEST(TempFolder, PrivateFolderIsCreatedAndCheckedNeverALink)
{
    ScratchFolder scratch;
    const std::string path = scratch.File("Lumo");
    std::optional<TempFolder> folder = TempFolder::CreateAt(path);
    ASSERT_TRUE(folder);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // This TempFolder is dropped at once, yet the steps below still use the folder, so destroying
    // the object must not remove it from disk.
    EXPECT_TRUE(TempFolder::CreateAt(path)) << "an existing folder of ours is fine";

    // Opened up by an old umask: closed again.
    chmod(path.c_str(), 0777);
    EXPECT_TRUE(TempFolder::CreateAt(path));
    lstat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted where the folder should be is refused, even when it points at our own folder.
    const std::string link = scratch.File("planted");
    // The target is a folder CreateAt has just accepted, so the link alone can be the reason for
    // the refusal.
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(TempFolder::CreateAt(link));
    // So is a file, and a relative path.
    WriteFile(scratch.File("file"), std::string("x"));
    EXPECT_FALSE(TempFolder::CreateAt(scratch.File("file")));
    EXPECT_FALSE(TempFolder::CreateAt("relative/Lumo"));

    // Removal succeeds only once the folder is empty.
    ASSERT_TRUE(WriteTempFile(folder->FileFor("kept.png"), "abc", 3));
    EXPECT_FALSE(folder->RemoveIfEmpty());
    unlink(folder->FileFor("kept.png").c_str());
    EXPECT_TRUE(folder->RemoveIfEmpty());
}

TEST(TempFolder, LocationFollowsTheEnvironment)
{
    ScratchFolder scratch;
    const char* oldRuntime = getenv("XDG_RUNTIME_DIR");
    const char* oldTmp = getenv("TMPDIR");
    // Copied before the first setenv, which may invalidate what getenv returned; afterwards the
    // old pointers only tell a set variable from an unset one.
    const std::string savedRuntime = oldRuntime ? oldRuntime : "", savedTmp = oldTmp ? oldTmp : "";

    setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1);
    std::optional<TempFolder> runtime = TempFolder::Create();
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->path(), scratch.File("Lumo"));

    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", (scratch.Path().string() + "/").c_str(), 1);
    std::optional<TempFolder> tmp = TempFolder::Create();
    ASSERT_TRUE(tmp);
    // The user id in the name keeps users who share one temporary directory in separate folders.
    EXPECT_EQ(tmp->path(), scratch.File("Lumo-" + std::to_string(getuid())));

    // The variable is unset by now, so only a former value needs putting back; TMPDIR was set
    // above and needs both branches.
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(TempFolder, WriteReplacesAnyFileOrLinkOfThatName)
{
    ScratchFolder scratch;
    const std::string target = scratch.File("victim");
    WriteFile(target, std::string("precious"));
    const std::string member = scratch.File("member.png");
    ASSERT_EQ(symlink(target.c_str(), member.c_str()), 0);
    // Writing through the link would change `victim`, so its old bytes below prove that the name
    // itself was replaced.
    ASSERT_TRUE(WriteTempFile(member, "new", 3));
    EXPECT_EQ(ReadFile(target), std::vector<uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(ReadFile(member), std::vector<uint8_t>({'n', 'e', 'w'}));
    struct stat st {};
    lstat(member.c_str(), &st);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
