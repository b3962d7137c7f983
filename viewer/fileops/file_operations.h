// Deleting, moving and copying the file the viewer shows, with the questions and messages around
// them. What is removed or overwritten goes to the trash; nothing is ever removed for good.
#pragma once

#include <optional>
#include <string>

#include "viewer/core/file_list.h"
#include "viewer/fileops/file_transfer.h"
#include "viewer/render/render_port.h"

namespace lumo {

// The boxes and the folder dialog the operations need; the window layer shows them, tests answer.
class FileOpsUi {
  public:
    enum class Buttons { Ok, OkCancel, YesNo };
    virtual ~FileOpsUi() = default;
    // A message box with the caption "Lumo64"; true when OK or Yes was chosen.
    virtual bool Ask(const std::u16string& text, MessageIcon icon, Buttons buttons) = 0;
    // The folder chooser with `title`, owned by the main window, `initial` selected when it opens.
    virtual std::optional<std::u16string> ChooseFolder(const std::u16string& title,
                                                       const std::u16string& initial) = 0;
    // The window's crossed icons: key sending cannot go on once the folder is empty.
    virtual void ShowCrossedIcons() = 0;
};

// The file system calls, replaceable for tests.
struct FileSystem {
    RenameFunction rename = RenameNoReplace;
};

// Each works on the current entry of `list` and speaks English or Japanese as `english` says.
// Move and copy offer `moveCopyFolder` first and remember the folder chosen in it.
class FileOperations {
  public:
    explicit FileOperations(FileOpsUi& ui, FileSystem fs = {}) : ui_(ui), fs_(fs) {}

    void DeleteCurrentFile(FileList& list, bool english);
    void MoveCurrentFile(FileList& list, bool english, std::u16string& moveCopyFolder);
    void CopyCurrentFile(const FileList& list, bool english, std::u16string& moveCopyFolder);

  private:
    // Asks for the target folder and clears the way; the target path, or nothing to stop.
    std::optional<std::u16string> PrepareTarget(const std::u16string& path, bool english,
                                                std::u16string& moveCopyFolder, bool move);
    void Say(bool english, const char16_t* englishText, const char16_t* japaneseText,
             const std::u16string& name, MessageIcon icon);
    // The list after the current entry left the folder; the user is told when it was the only one.
    void RemoveCurrentEntry(FileList& list, bool english);

    FileOpsUi& ui_;
    FileSystem fs_;
};

// The longest folder `MoveCopyFolder` takes, in bytes of the native path: the platform's path
// limit without its terminator. A longer choice could not name a file anyway.
inline constexpr size_t kMoveCopyFolderMax = 4095;

} // namespace lumo
