// The desktop's trash (the freedesktop.org layout): a file removed by the viewer is moved, never
// unlinked, into a trash folder on its own file system, with an info file beside it that says
// where it came from and when, so the desktop's trash can restore it.
#pragma once

#include <string>

namespace lumo {

struct TrashResult {
    int error = 0;           // 0 on success, else the errno that stopped it
    std::string trashedPath; // where the file now is
    std::string infoPath;    // its .trashinfo file
    explicit operator bool() const { return error == 0; }
};

// Moves the entry at `path` (a final symbolic link itself, not its target) into the trash:
// the user's home trash when it lies on the same file system, otherwise the per-volume trash at
// the top of the file's mount. When neither can take it, the file stays where it is.
TrashResult MoveToTrash(const std::string& path);

// The home trash folder: $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash.
std::string HomeTrashFolder();

// "%"-escapes a path for the info file's Path= key: everything but unreserved characters and "/".
std::string EscapeTrashPath(const std::string& path);

} // namespace lumo
