// The files the viewer steps through, which of them is shown, and whether a file is open at all.
// The window logic, the file operations and Save Image all change the same value.
#pragma once

#include <string>
#include <vector>

namespace lumo {

// Full paths, folder and name joined with "/".
using PathList = std::vector<std::u16string>;

struct FileList {
    PathList paths;
    int index = 0;
    // The count minus one; -1: no file open, even while an entry is still listed.
    int lastIndex = -1;

    // The entry shown; empty when no file is open.
    std::u16string Current() const;
    // A new list whose current entry is `current`, kept inside the list.
    void Assign(PathList newPaths, int current);
    // The current entry left the folder: the next file becomes current (or the new last one).
    // When it was the only file it stays listed, no file is open any more, and false comes back.
    bool RemoveCurrent();
    // A file written into the listed folder; one that is listed already is not listed twice.
    void Insert(const std::u16string& path);
    // The entries a user stepping in `direction` (+1 or -1) is likely to want next, most likely
    // first: the next one that way, the one just left, then the one after the next. Around
    // entry `at` instead of the current one when given.
    PathList Neighbours(int direction, int at = -1) const;
};

} // namespace lumo
