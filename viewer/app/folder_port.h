// The folder list services: existence, listing and sorting a folder, finding a file in the list.
#pragma once

#include <string>
#include <vector>

#include "viewer/core/viewer_settings.h"

namespace lumo {

// The folder list services.
class FolderPort {
  public:
    virtual ~FolderPort() = default;
    virtual bool FileExists(const std::u16string& path) = 0; // a file, not a folder
    virtual bool IsFolder(const std::u16string& path) = 0;
    virtual std::vector<std::u16string> ListFolder(const std::u16string& folder,
                                                   const ViewerSettings& settings) = 0;
    virtual void SortFileList(std::vector<std::u16string>& list, const ViewerSettings& settings) = 0;
    virtual int FindFileIndex(const std::vector<std::u16string>& list, const std::u16string& path) = 0;
    virtual bool FolderUnchanged(const std::u16string& folder, const std::vector<std::u16string>& list,
                                 const ViewerSettings& settings) = 0;
    virtual void SetCurrentDirectory(const std::u16string& folder) = 0;
};

} // namespace lumo
