/*
 * Carries out delete, move and copy on the list's current entry and reports the outcome through
 * the UI. Delete checks, asks and trashes. Move and copy first go through PrepareTarget, which
 * yields a cleared target path or nothing, then hand both paths to the no-replace transfer
 * functions. The list shrinks only after the file has left its folder, so a cancelled or failed
 * operation keeps it as it was.
 */
#include "viewer/fileops/file_operations.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/platform.h"
#include "viewer/fileops/trash.h"

namespace lumo {
namespace {

// Puts `name` in place of the first "%s" only: "Delete %s?" with "a.png" gives "Delete a.png?".
// The name is inserted as plain text, so a "%s" inside a file name stays as it is.
std::u16string Format(const char16_t* pattern, const std::u16string& name)
{
    std::u16string text(pattern);
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) {
        text.replace(at, 2, name);
    }
    return text;
}

// lstat looks at the entry itself, so a link whose target is missing still counts as existing. A
// failure of lstat for whatever reason reads as absent.
bool Exists(const std::u16string& path)
{
    struct stat st {};
    return ::lstat(NativePath(path).c_str(), &st) == 0;
}

// The same folder by name or, through links and "..", by identity.
bool SameFolder(const std::u16string& a, const std::u16string& b)
{
    if (a == b) {
        return true;
    }
    // stat follows links, unlike the lstat in Exists; equal device and inode then mean one folder
    // under two names. If either path cannot be read, they count as different.
    struct stat sa {};
    struct stat sb {};
    return ::stat(NativePath(a).c_str(), &sa) == 0 && ::stat(NativePath(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

void FileOperations::Say(bool english, const char16_t* englishText, const char16_t* japaneseText,
                         const std::u16string& name, MessageIcon icon)
{
    ui_.Ask(Format(english ? englishText : japaneseText, name), icon, FileOpsUi::Buttons::Ok);
}

// Call it only once the file is out of the folder. A false result from RemoveCurrent means that no
// entry is left to show.
void FileOperations::RemoveCurrentEntry(FileList& list, bool english)
{
    if (list.RemoveCurrent()) {
        return;
    }
    ui_.Ask(english ? u"File is gone." : u"フォルダにファイルが無くなりました。", MessageIcon::Information,
            FileOpsUi::Buttons::Ok);
    ui_.ShowCrossedIcons();
}

void FileOperations::DeleteCurrentFile(FileList& list, bool english)
{
    const std::u16string path = list.Current();
    if (path.empty()) {
        return;
    }
    const std::u16string name(PathStripPath(path));
    // Checked before the question, so the user is not asked about a file that is already gone. The
    // stale entry stays in the list.
    if (!Exists(path)) {
        Say(english, u"%s was deleted.", u"%s は削除されています。", name, MessageIcon::Error);
        return;
    }
    if (!ui_.Ask(Format(english ? u"Delete %s?" : u"%s を削除します。", name), MessageIcon::Warning,
                 FileOpsUi::Buttons::OkCancel)) {
        return;
    }
    if (!MoveToTrash(NativePath(path))) {
        Say(english, u"Fail to delete %s.", u"%s の削除に失敗しました。", name, MessageIcon::Error);
        return;
    }
    RemoveCurrentEntry(list, english);
}

std::optional<std::u16string> FileOperations::PrepareTarget(const std::u16string& path, bool english,
                                                            std::u16string& moveCopyFolder, bool move)
{
    const std::u16string name(PathStripPath(path));
    if (!Exists(path)) {
        Say(english, u"%s was deleted.", u"%s は削除されています。", name, MessageIcon::Error);
        return std::nullopt;
    }
    const char16_t* title =
        move ? (english ? u"Select folder to move %s." : u"%s を移動するフォルダを選択してください。")
             : (english ? u"Select folder to copy %s." : u"%s をコピーするフォルダを選択してください。");
    const std::optional<std::u16string> chosen = ui_.ChooseFolder(Format(title, name), moveCopyFolder);
    if (!chosen || chosen->empty()) {
        return std::nullopt;
    }
    auto failed = [&](MessageIcon icon) {
        if (move) {
            Say(english, u"Fail to move %s.", u"%s の移動に失敗しました。", name, icon);
        } else {
            Say(english, u"Fail to copy %s", u"%s のコピーに失敗しました。", name, icon);
        }
    };
    // Measured in bytes of the native path, not in UTF-16 units. It comes before the assignment
    // below, so a folder that is too long never replaces the remembered one.
    if (NativePath(*chosen).size() > kMoveCopyFolderMax) {
        failed(MessageIcon::Error);
        return std::nullopt;
    }
    // Remembered from here on, even if the same-folder test or the answer No stops the operation
    // afterwards.
    moveCopyFolder = *chosen;
    const std::u16string target = PathCombine(*chosen, name);
    // Must precede the test for an existing target: in the same folder the target is the source
    // itself, and a Yes would send it to the trash.
    if (SameFolder(*chosen, std::u16string(PathFolder(path)))) {
        ui_.Ask(english ? u"Select same folder as current." : u"現在と同じフォルダが選択されました。",
                MessageIcon::Error, FileOpsUi::Buttons::Ok);
        return std::nullopt;
    }
    if (Exists(target)) {
        if (!ui_.Ask(english ? u"Same name file exists.\nOver Write?"
                             : u"指定されたフォルダには同じ名前のファイルが存在します。\n置き換えますか？",
                     MessageIcon::Warning, FileOpsUi::Buttons::YesNo)) {
            return std::nullopt;
        }
        // The file being replaced goes to the trash, never away for good.
        if (!MoveToTrash(NativePath(target))) {
            failed(move ? MessageIcon::Error : MessageIcon::None);
            return std::nullopt;
        }
    }
    return target;
}

void FileOperations::MoveCurrentFile(FileList& list, bool english, std::u16string& moveCopyFolder)
{
    const std::u16string path = list.Current();
    const std::optional<std::u16string> target =
        path.empty() ? std::nullopt : PrepareTarget(path, english, moveCopyFolder, true);
    if (!target) {
        return;
    }
    // When the rename reports EXDEV, this call copies and then removes the source, so a move to
    // another file system also ends here with 0.
    if (MoveFileNoReplace(NativePath(path), NativePath(*target), fs_.rename) != 0) {
        Say(english, u"Fail to move %s.", u"%s の移動に失敗しました。", std::u16string(PathStripPath(path)),
            MessageIcon::Error);
        return;
    }
    RemoveCurrentEntry(list, english);
}

// The source stays in its folder, so the list is const and the viewer remains on the same entry.
void FileOperations::CopyCurrentFile(const FileList& list, bool english, std::u16string& moveCopyFolder)
{
    const std::u16string path = list.Current();
    const std::optional<std::u16string> target =
        path.empty() ? std::nullopt : PrepareTarget(path, english, moveCopyFolder, false);
    if (!target) {
        return;
    }
    if (CopyFileNoReplace(NativePath(path), NativePath(*target)) != 0) {
        Say(english, u"Fail to copy %s", u"%s のコピーに失敗しました。", std::u16string(PathStripPath(path)),
            MessageIcon::Error);
    }
}

} // namespace lumo
