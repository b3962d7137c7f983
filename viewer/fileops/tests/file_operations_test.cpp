/*
 * Runs the file operations on real files in a scratch folder, with a scripted UI that supplies
 * answers and records the boxes, titles and initial folders it was given. A test opens a small
 * list, scripts the chosen folder or the answers, runs an operation, then compares messages, disk
 * contents and list position. The fixture's members hold the state that the operations change.
 * Table-driven tests assign a fresh `ui` per row, so that counts and texts belong to that row
 * alone.
 */
#include "viewer/fileops/file_operations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "viewer/fileops/tests/fileops_fixture.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Scratch;
using test::ScriptedUi;
using Buttons = FileOpsUi::Buttons;

// Stands in for a rename between two file systems, which sends MoveFileNoReplace down its copy
// path. The copy's own final rename calls RenameNoReplace directly, so it still succeeds with this
// stub in place.
int CrossDevice(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}

class FileOpsTest : public ::testing::Test {
  protected:
    Scratch scratch;
    ScriptedUi ui;
    FileList files;
    bool english = true;
    std::u16string moveCopyFolder;

    enum class Op { Delete, Move, Copy };
    // Lets a table row choose the operation; `with` may be the fixture's `ops` or one built with
    // another rename function.
    void Run(Op op, FileOperations& with)
    {
        switch (op) {
        case Op::Delete:
            return with.DeleteCurrentFile(files, english);
        case Op::Move:
            return with.MoveCurrentFile(files, english, moveCopyFolder);
        case Op::Copy:
            return with.CopyCurrentFile(files, english, moveCopyFolder);
        }
    }
    void Run(Op op) { Run(op, ops); }
    // Holds a reference to `ui`, so it must be declared after it. Assigning `ui = {}` resets the
    // same object, and `ops` goes on using it.
    FileOperations ops{ui};

    std::u16string Pics() const { return WidePath((scratch.Root() / "pics").string()); }
    std::u16string Dest() const { return WidePath((scratch.Root() / "dest").string()); }
    fs::path PicsPath() const { return scratch.Root() / "pics"; }
    fs::path DestPath() const { return scratch.Root() / "dest"; }

    // The folder's files as the viewer lists them, `current` open.
    void Open(int count, int current, bool inEnglish = true)
    {
        // Names run from a.png upwards, each holding "data " plus its name: a count of 3 gives
        // a.png, b.png and c.png with lastIndex 2. Files already on disk from an earlier row are
        // written again.
        files.paths.clear();
        for (int i = 0; i < count; ++i) {
            const std::string name = std::string(1, static_cast<char>('a' + i)) + ".png";
            scratch.Write("pics/" + name, "data " + name);
            files.paths.push_back(Pics() + u"/" + WidePath(name));
        }
        files.index = current;
        files.lastIndex = count - 1;
        english = inEnglish;
        // Starts as the pictures' own folder, so a test can tell an unchanged value from a
        // remembered destination.
        moveCopyFolder = Pics();
    }
    // Empties the pictures and the trash between the rows of a table.
    void Clear() const
    {
        // The destination folder is left alone; only the pictures folder is created again, empty.
        fs::remove_all(PicsPath());
        fs::remove_all(scratch.Trash());
        fs::create_directory(PicsPath());
    }
    std::u16string Current() const { return files.paths[static_cast<size_t>(files.index)]; }
    // A trashed file needs both its data under "files" and its record under "info". The name is
    // looked up unchanged, which suits tests where the trash holds no earlier file of that name.
    bool InTrash(const std::string& name) const
    {
        return fs::exists(scratch.Trash() / "files" / name) &&
               fs::exists(scratch.Trash() / "info" / (name + ".trashinfo"));
    }
};

// Deleting index 4 of 5 removes e.png and steps back to d.png at index 3. Deleting index 1 of 5
// removes b.png, and c.png slides into the same index.
TEST_F(FileOpsTest, DeleteAsksThenTrashesAndSteps)
{
    const struct {
        int count;
        int index;
        int newIndex;
        const char16_t* newCurrent;
    } cases[] = {
        {5, 4, 3, u"d.png"}, // the last: the new last one
        {5, 1, 1, u"c.png"}, // the next moves up
        {2, 0, 0, u"b.png"},
    };
    for (const auto& c : cases) {
        Clear();
        ui = {};
        Open(c.count, c.index);
        const std::string name = std::string(1, static_cast<char>('a' + c.index)) + ".png";
        ops.DeleteCurrentFile(files, english);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, u"Delete " + WidePath(name) + u"?");
        EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Warning);
        EXPECT_EQ(ui.boxes[0].buttons, Buttons::OkCancel);
        EXPECT_FALSE(fs::exists(PicsPath() / name));
        EXPECT_TRUE(InTrash(name));
        // lastIndex starts at count - 1, so one deletion leaves count - 2: from 5 files, 4 becomes
        // 3.
        EXPECT_EQ(files.lastIndex, c.count - 2);
        EXPECT_EQ(files.paths.size(), static_cast<size_t>(c.count - 1));
        EXPECT_EQ(files.index, c.newIndex);
        EXPECT_EQ(PathStripPath(Current()), c.newCurrent);
        EXPECT_EQ(ui.crossedIcons, 0);
    }
}

TEST_F(FileOpsTest, DeletingTheOnlyFileLeavesNoFileOpen)
{
    Open(1, 0, false);
    ops.DeleteCurrentFile(files, english);
    ASSERT_EQ(ui.Texts(), (std::vector<std::u16string>{u"a.png を削除します。",
                                                       u"フォルダにファイルが無くなりました。"}));
    EXPECT_EQ(ui.boxes[1].icon, MessageIcon::Information);
    EXPECT_EQ(ui.crossedIcons, 1);
    // The empty list shows in lastIndex being -1; the path vector itself still holds its one
    // entry.
    EXPECT_EQ(files.lastIndex, -1);
    EXPECT_EQ(files.paths.size(), 1u);
    EXPECT_TRUE(InTrash("a.png"));
}

TEST_F(FileOpsTest, CancelledDeleteChangesNothing)
{
    Open(3, 1);
    // One scripted answer is enough, as the confirmation is the only question on this path.
    ui.answers = {false};
    ops.DeleteCurrentFile(files, english);
    EXPECT_EQ(ReadFile(PicsPath() / "b.png"), "data b.png");
    EXPECT_EQ(files.lastIndex, 2);
    EXPECT_EQ(files.index, 1);
    EXPECT_FALSE(fs::exists(scratch.Trash() / "files" / "b.png"));
}

TEST_F(FileOpsTest, FileGoneBehindTheViewersBack)
{
    const struct {
        Op op;
        bool english;
        const char16_t* text;
    } cases[] = {
        {Op::Delete, true, u"b.png was deleted."},
        {Op::Move, true, u"b.png was deleted."},
        {Op::Copy, false, u"b.png は削除されています。"},
    };
    for (const auto& c : cases) {
        ui = {};
        Open(3, 1, c.english);
        // Removed after Open has listed it, so the list still names a file that the disk no longer
        // has.
        fs::remove(PicsPath() / "b.png");
        // A folder is ready to be chosen, so the empty `titles` below shows that the dialog was
        // never opened, not that it was cancelled.
        ui.folder = Dest();
        Run(c.op);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, c.text);
        EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Error);
        EXPECT_TRUE(ui.titles.empty()); // no folder dialog
        EXPECT_EQ(files.lastIndex, 2);
        EXPECT_EQ(files.paths.size(), 3u);
    }
}

TEST_F(FileOpsTest, DeleteFailsWhenThereIsNoTrash)
{
    Open(2, 0);
    fs::create_directories(scratch.Root() / "data");
    // A plain file occupies the place of the trash folder, so moving to the trash fails after the
    // user has agreed. The picture and its list entry must both survive.
    scratch.Write("data/Trash", "in the way");
    ops.DeleteCurrentFile(files, english);
    EXPECT_EQ(ui.Texts(), (std::vector<std::u16string>{u"Delete a.png?", u"Fail to delete a.png."}));
    EXPECT_EQ(ui.boxes[1].icon, MessageIcon::Error);
    EXPECT_EQ(ReadFile(PicsPath() / "a.png"), "data a.png");
    EXPECT_EQ(files.lastIndex, 1);
}

TEST_F(FileOpsTest, MoveToAnotherFolder)
{
    Open(3, 1);
    ui.folder = Dest();
    ops.MoveCurrentFile(files, english, moveCopyFolder);
    EXPECT_EQ(ui.titles, (std::vector<std::u16string>{u"Select folder to move b.png."}));
    // The dialog is offered the old folder, while `moveCopyFolder` afterwards holds the new one.
    EXPECT_EQ(ui.initialFolders, (std::vector<std::u16string>{Pics()}));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(fs::exists(PicsPath() / "b.png"));
    EXPECT_EQ(ReadFile(DestPath() / "b.png"), "data b.png");
    EXPECT_EQ(moveCopyFolder, Dest());
    EXPECT_EQ(files.lastIndex, 1);
    EXPECT_EQ(PathStripPath(Current()), u"c.png");
}

TEST_F(FileOpsTest, MoveIntoTheSameFolderIsRefused)
{
    // The link gives the folder a second name, so the string comparison fails and only the device
    // and inode comparison can refuse it. The plain path covers the first case.
    fs::create_directory_symlink(PicsPath(), scratch.Root() / "alias");
    for (const std::u16string& chosen : {Pics(), WidePath((scratch.Root() / "alias").string())}) {
        ui = {};
        Open(2, 0, true);
        ui.folder = chosen;
        ops.MoveCurrentFile(files, english, moveCopyFolder);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, u"Select same folder as current.");
        EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Error);
        EXPECT_EQ(ReadFile(PicsPath() / "a.png"), "data a.png");
        EXPECT_EQ(files.lastIndex, 1);
    }
}

TEST_F(FileOpsTest, CancelledFolderDialogStops)
{
    Open(2, 0);
    // No folder is scripted, so the dialog returns nothing. The operation ends without a message,
    // and the remembered folder stays.
    ops.CopyCurrentFile(files, english, moveCopyFolder);
    EXPECT_EQ(ui.titles, (std::vector<std::u16string>{u"Select folder to copy a.png."}));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(moveCopyFolder, Pics());
    EXPECT_TRUE(fs::is_empty(DestPath()));
}

TEST_F(FileOpsTest, ExistingTargetAnsweredNoLosesNothing)
{
    // Both operations share the overwrite question in PrepareTarget, so they must stop alike, with
    // the source, the old target and the list unchanged.
    for (Op op : {Op::Move, Op::Copy}) {
        ui = {};
        Open(2, 0, false);
        scratch.Write("dest/a.png", "old target");
        ui.folder = Dest();
        ui.answers = {false};
        Run(op);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text,
                  u"指定されたフォルダには同じ名前のファイルが存在します。\n置き換えますか？");
        EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Warning);
        EXPECT_EQ(ui.boxes[0].buttons, Buttons::YesNo);
        EXPECT_EQ(ReadFile(DestPath() / "a.png"), "old target");
        EXPECT_EQ(ReadFile(PicsPath() / "a.png"), "data a.png");
        // A missing "files" folder shows that nothing was trashed before the answer was known.
        EXPECT_FALSE(fs::exists(scratch.Trash() / "files"));
        EXPECT_EQ(files.lastIndex, 1);
    }
}

TEST_F(FileOpsTest, ExistingTargetAnsweredYesGoesToTheTrash)
{
    Open(2, 0);
    scratch.Write("dest/a.png", "old target");
    ui.folder = Dest();
    // With no answer scripted, the overwrite question counts as accepted. The old target goes to
    // the trash first, which frees the name for the move.
    ops.MoveCurrentFile(files, english, moveCopyFolder);
    EXPECT_EQ(ui.Texts(), (std::vector<std::u16string>{u"Same name file exists.\nOver Write?"}));
    EXPECT_EQ(ReadFile(DestPath() / "a.png"), "data a.png");
    EXPECT_EQ(ReadFile(scratch.Trash() / "files" / "a.png"), "old target");
    EXPECT_EQ(files.lastIndex, 0);

    // Copy the remaining file over a target of its name: the viewer stays where it is.
    scratch.Write("dest/b.png", "old b");
    // The move left b.png as the only entry, so it is the current one here. `ui` is not reset, and
    // the last initial folder is the destination remembered from the move.
    ops.CopyCurrentFile(files, english, moveCopyFolder);
    EXPECT_EQ(ReadFile(DestPath() / "b.png"), "data b.png");
    EXPECT_EQ(ReadFile(PicsPath() / "b.png"), "data b.png");
    EXPECT_EQ(ReadFile(scratch.Trash() / "files" / "b.png"), "old b");
    EXPECT_EQ(files.lastIndex, 0);
    EXPECT_EQ(files.paths.size(), 1u);
    EXPECT_EQ(ui.initialFolders.back(), Dest());
}

// Agreeing to overwrite is not enough: if the old file cannot reach the trash, it keeps its place
// and the transfer is not tried. The second box reports this, with an error icon for a move and
// none for a copy.
TEST_F(FileOpsTest, ExistingTargetThatCannotBeTrashedStaysAndStops)
{
    const struct {
        Op op;
        const char16_t* text;
        MessageIcon icon;
    } cases[] = {
        {Op::Move, u"Fail to move a.png.", MessageIcon::Error},
        {Op::Copy, u"Fail to copy a.png", MessageIcon::None},
    };
    fs::create_directories(scratch.Root() / "data");
    scratch.Write("data/Trash", "in the way");
    for (const auto& c : cases) {
        ui = {};
        Open(2, 0);
        scratch.Write("dest/a.png", "old target");
        ui.folder = Dest();
        Run(c.op);
        ASSERT_EQ(ui.boxes.size(), 2u);
        EXPECT_EQ(ui.boxes[1].text, c.text);
        EXPECT_EQ(ui.boxes[1].icon, c.icon);
        EXPECT_EQ(ReadFile(DestPath() / "a.png"), "old target");
        EXPECT_EQ(ReadFile(PicsPath() / "a.png"), "data a.png");
        EXPECT_EQ(files.lastIndex, 1);
    }
}

TEST_F(FileOpsTest, MoveAcrossFileSystemsCopiesThenRemoves)
{
    FileOperations crossing(ui, FileSystem{&CrossDevice});
    Open(2, 1);
    const fs::path source = PicsPath() / "b.png";
    // CopyData reads at most 65536 bytes at a time, so 300000 bytes take at least five reads: four
    // full ones make 262144, and 37856 remain.
    const std::string big(300000, 'q'); // more than one buffer
    scratch.Write("pics/b.png", big);
    ::chmod(source.c_str(), 0640);
    // Set after the last write to the source, since writing would change its modification time.
    // The odd nanoseconds show that the times are carried over in full, not just to the second.
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    ui.folder = Dest();
    Run(Op::Move, crossing);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(fs::exists(source));
    const fs::path moved = DestPath() / "b.png";
    EXPECT_EQ(ReadFile(moved), big);
    struct stat st {};
    ASSERT_EQ(::stat(moved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    // Counts the entries in the destination, hidden ones included, so a leftover temporary file
    // would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(DestPath()), fs::directory_iterator()), 1); // no temp left
    EXPECT_EQ(files.lastIndex, 0);
}

// The plain move fails in the rename, the crossing move and the copy when they create the
// temporary file. Each has to give one error box and leave the destination empty.
TEST_F(FileOpsTest, ReadOnlyTargetFolderFailsAndKeepsTheSource)
{
    FileOperations crossing(ui, FileSystem{&CrossDevice});
    const struct {
        FileOperations* ops;
        Op op;
        const char16_t* text;
    } cases[] = {
        {&ops, Op::Move, u"Fail to move a.png."},
        {&crossing, Op::Move, u"Fail to move a.png."},
        {&ops, Op::Copy, u"Fail to copy a.png"},
    };
    Open(2, 0);
    // Without write permission no entry can be created, while read and execute still allow looking
    // up the target and listing the folder.
    fs::permissions(DestPath(), fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not hold back root, so this object has to stay in scope while the rows
    // run.
    test::Unprivileged nobody(scratch.Root());
    for (const auto& c : cases) {
        ui = {};
        ui.folder = Dest();
        Run(c.op, *c.ops);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, c.text);
        EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Error);
        EXPECT_EQ(ReadFile(PicsPath() / "a.png"), "data a.png");
        EXPECT_TRUE(fs::is_empty(DestPath()));
        EXPECT_EQ(files.lastIndex, 1);
    }
}

TEST_F(FileOpsTest, AFolderTooLongToKeepIsRefused)
{
    Open(2, 0);
    // The slash plus 4095 letters makes 4096 bytes, one more than the limit allows. The refusal
    // comes before the folder is remembered, so `moveCopyFolder` keeps its old value.
    ui.folder = u"/" + std::u16string(kMoveCopyFolderMax, u'x');
    ops.MoveCurrentFile(files, english, moveCopyFolder);
    EXPECT_EQ(ui.Texts(), (std::vector<std::u16string>{u"Fail to move a.png."}));
    EXPECT_EQ(moveCopyFolder, Pics());
    EXPECT_EQ(ReadFile(PicsPath() / "a.png"), "data a.png");
}

} // namespace
} // namespace lumo
