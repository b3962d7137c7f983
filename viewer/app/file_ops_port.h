// File operations (delete, move, copy) and output (save, print, the clipboard) of the current
// picture.
#pragma once

#include <functional>
#include <string>

#include "viewer/core/file_list.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/render/picture_output.h"

namespace lumo {

// Each works on the window's list and the folder moves, copies and saves go to; a missing port
// does nothing. `english` picks the language of the boxes.
class FileOpsPort {
  public:
    virtual ~FileOpsPort() = default;
    virtual void DeleteCurrentFile(FileList& list, bool english) = 0;
    virtual void MoveCurrentFile(FileList& list, bool english, std::u16string& moveCopyFolder) = 0;
    virtual void CopyCurrentFile(const FileList& list, bool english, std::u16string& moveCopyFolder) = 0;
    // `activationCheck` is the window's check that its folder is unchanged, run when a save
    // beside the current file ends key sending.
    virtual void SaveImage(const ViewerSettings& settings, const SaveContext& context,
                           const std::function<void()>& activationCheck) = 0;
    virtual void Print(const ViewerSettings& settings, const std::u16string& currentPath) = 0;
    // The picture as the user sees it turned, onto the clipboard.
    virtual void CopyImage(const ViewerSettings& settings) = 0;
};

} // namespace lumo
