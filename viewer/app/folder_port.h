// The folder list services: existence, listing and sorting a folder, finding a file in the list,
// the name of a file's type.
#pragma once

#include <string>

#include "viewer/core/file_list.h"
#include "viewer/core/viewer_settings.h"

namespace lumo {

// The folder list services.
class FolderPort {
  public:
    virtual ~FolderPort() = default;
    virtual bool FileExists(const std::u16string& path) = 0; // a file, not a folder
    virtual bool IsFolder(const std::u16string& path) = 0;
    virtual PathList ListFolder(const std::u16string& folder, const ViewerSettings& settings) = 0;
    virtual void SortFileList(PathList& list, const ViewerSettings& settings) = 0;
    virtual int FindFileIndex(const PathList& list, const std::u16string& path) = 0;
    virtual bool FolderUnchanged(const std::u16string& folder, const PathList& list,
                                 const ViewerSettings& settings) = 0;
    virtual void SetCurrentDirectory(const std::u16string& folder) = 0;
    // The desktop's name for the type of `path`, known by its name alone.
    virtual std::u16string TypeName(const std::u16string& path) = 0;
};

} // namespace lumo
