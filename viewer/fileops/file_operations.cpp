#include "viewer/fileops/file_operations.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/platform.h"
#include "viewer/app/viewer_window.h"
#include "viewer/fileops/trash.h"

namespace lumo {
namespace {

std::u16string Format(const char16_t* pattern, const std::u16string& name)
{
    std::u16string text(pattern);
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) {
        text.replace(at, 2, name);
    }
    return text;
}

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
    struct stat sa {};
    struct stat sb {};
    return ::stat(NativePath(a).c_str(), &sa) == 0 && ::stat(NativePath(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::u16string CurrentPath(const ViewerWindow& w)
{
    if (w.fileIndex < 0 || static_cast<size_t>(w.fileIndex) >= w.fileList.size()) {
        return {};
    }
    return w.fileList[static_cast<size_t>(w.fileIndex)];
}

} // namespace

void FileOperations::Say(const ViewerWindow& window, const char16_t* english, const char16_t* japanese,
                         const std::u16string& name, MessageIcon icon)
{
    ui_.Ask(Format(window.settings.English ? english : japanese, name), icon, FileOpsUi::Buttons::Ok);
}

void RemoveCurrentEntry(ViewerWindow& w, FileOpsUi& ui)
{
    const bool several = w.lastFileIndex >= 1;
    w.lastFileIndex -= 1;
    if (several) {
        if (w.fileIndex >= 0 && static_cast<size_t>(w.fileIndex) < w.fileList.size()) {
            w.fileList.erase(w.fileList.begin() + w.fileIndex);
        }
        w.fileIndex = std::min(w.fileIndex, w.lastFileIndex);
        return;
    }
    // The entry stays in the list, but with no last index no file is open.
    ui.Ask(w.settings.English ? u"File is gone." : u"フォルダにファイルが無くなりました。",
           MessageIcon::Information, FileOpsUi::Buttons::Ok);
    ui.ShowCrossedIcons();
}

void FileOperations::DeleteCurrentFile(ViewerWindow& w)
{
    const std::u16string path = CurrentPath(w);
    if (path.empty()) {
        return;
    }
    const std::u16string name(PathStripPath(path));
    if (!Exists(path)) {
        Say(w, u"%s was deleted.", u"%s は削除されています。", name, MessageIcon::Error);
        return;
    }
    if (!ui_.Ask(Format(w.settings.English ? u"Delete %s?" : u"%s を削除します。", name),
                 MessageIcon::Warning, FileOpsUi::Buttons::OkCancel)) {
        return;
    }
    if (!MoveToTrash(NativePath(path))) {
        Say(w, u"Fail to delete %s.", u"%s の削除に失敗しました。", name, MessageIcon::Error);
        return;
    }
    RemoveCurrentEntry(w, ui_);
}

std::optional<std::u16string> FileOperations::PrepareTarget(ViewerWindow& w, bool move)
{
    const std::u16string path = CurrentPath(w);
    if (path.empty()) {
        return std::nullopt;
    }
    const std::u16string name(PathStripPath(path));
    if (!Exists(path)) {
        Say(w, u"%s was deleted.", u"%s は削除されています。", name, MessageIcon::Error);
        return std::nullopt;
    }
    const char16_t* title = move ? (w.settings.English ? u"Select folder to move %s."
                                                       : u"%s を移動するフォルダを選択してください。")
                                 : (w.settings.English ? u"Select folder to copy %s."
                                                       : u"%s をコピーするフォルダを選択してください。");
    const std::optional<std::u16string> chosen = ui_.ChooseFolder(Format(title, name), w.moveCopyFolder);
    if (!chosen || chosen->empty()) {
        return std::nullopt;
    }
    auto failed = [&](MessageIcon icon) {
        if (move) {
            Say(w, u"Fail to move %s.", u"%s の移動に失敗しました。", name, icon);
        } else {
            Say(w, u"Fail to copy %s", u"%s のコピーに失敗しました。", name, icon);
        }
    };
    if (NativePath(*chosen).size() > kMoveCopyFolderMax) {
        failed(MessageIcon::Error);
        return std::nullopt;
    }
    w.moveCopyFolder = *chosen;
    const std::u16string target = PathCombine(*chosen, name);
    if (SameFolder(*chosen, std::u16string(PathFolder(path)))) {
        ui_.Ask(w.settings.English ? u"Select same folder as current."
                                   : u"現在と同じフォルダが選択されました。",
                MessageIcon::Error, FileOpsUi::Buttons::Ok);
        return std::nullopt;
    }
    if (Exists(target)) {
        if (!ui_.Ask(w.settings.English
                         ? u"Same name file exists.\nOver Write?"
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

void FileOperations::MoveCurrentFile(ViewerWindow& w)
{
    const std::optional<std::u16string> target = PrepareTarget(w, true);
    if (!target) {
        return;
    }
    const std::u16string path = CurrentPath(w);
    if (MoveFileNoReplace(NativePath(path), NativePath(*target), fs_.rename) != 0) {
        Say(w, u"Fail to move %s.", u"%s の移動に失敗しました。", std::u16string(PathStripPath(path)),
            MessageIcon::Error);
        return;
    }
    RemoveCurrentEntry(w, ui_);
}

void FileOperations::CopyCurrentFile(ViewerWindow& w)
{
    const std::optional<std::u16string> target = PrepareTarget(w, false);
    if (!target) {
        return;
    }
    const std::u16string path = CurrentPath(w);
    if (CopyFileNoReplace(NativePath(path), NativePath(*target)) != 0) {
        Say(w, u"Fail to copy %s", u"%s のコピーに失敗しました。", std::u16string(PathStripPath(path)),
            MessageIcon::Error);
    }
}

} // namespace lumo
