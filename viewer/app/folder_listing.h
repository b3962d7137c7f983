// The list of the current folder's files the viewer steps through, its sort orders, and the check
// whether the folder changed behind the viewer's back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "viewer/core/file_list.h"
#include "viewer/core/viewer_settings.h"

namespace lumo {

// The desktop's name for a file's type, judged from the name alone (the file is not opened).
class TypeNameSource {
  public:
    virtual ~TypeNameSource() = default;
    virtual std::u16string TypeName(std::u16string_view fileName) = 0;
};

// Every file of `folder` that the hidden filter lets through, in enumeration order; no extension
// filter. Folders are left out. A folder that cannot be read gives an empty list.
PathList ListFolder(std::u16string_view folder, const ViewerSettings& settings);

// Orders `list` in place by the settings' sort method and direction. `typeNames` is asked only for
// sort method 3; without one, every type name is empty (name order stays).
// A file whose size or times cannot be read (vanished, unreadable) sorts as if its key were 0.
void SortFileList(PathList& list, const ViewerSettings& settings, TypeNameSource* typeNames);

// The index of `path` in `list`. An exact match anywhere wins; otherwise the first entry before
// the last that is equal without regard to A to Z case; otherwise the last index. A list of one
// entry gives 0; an empty list gives -1.
int FindFileIndex(const PathList& list, std::u16string_view path);

// Whether listing and sorting the folder of the list's first entry now would give exactly `list`
// (with case). An empty list has no folder and counts as unchanged.
bool FolderUnchanged(const ViewerSettings& settings, const PathList& list, TypeNameSource* typeNames);

// The list for a file that was opened: its folder listed and sorted, the file current. When the
// file does not exist the list is left alone and no file is open. When the file exists
// but the hidden filter leaves every file of the folder out, the file itself becomes the only
// entry: the user asked for it by name.
void BuildListForFile(FileList& state, std::u16string_view filePath, const ViewerSettings& settings,
                      TypeNameSource* typeNames);

enum class RereadResult {
    Reread,         // the list was rebuilt and the current file found again
    CurrentMissing, // the current file is gone: the list stays, the picture is to be dropped
    NoFile,         // no file open: nothing done
};
// The re-read after the folder changed.
RereadResult RereadFileList(FileList& state, const ViewerSettings& settings, TypeNameSource* typeNames);

} // namespace lumo
