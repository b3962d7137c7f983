// File operations (delete, move, copy) and output (save, print) of the current picture.
#pragma once

namespace lumo {

class ViewerWindow;

// Each works on the window's list and picture; a missing port does nothing.
class FileOpsPort {
  public:
    virtual ~FileOpsPort() = default;
    virtual void DeleteCurrentFile(ViewerWindow& window) = 0;
    virtual void MoveCurrentFile(ViewerWindow& window) = 0;
    virtual void CopyCurrentFile(ViewerWindow& window) = 0;
    virtual void SaveImage(ViewerWindow& window) = 0;
    virtual void Print(ViewerWindow& window) = 0;
};

} // namespace lumo
