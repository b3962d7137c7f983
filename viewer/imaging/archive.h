// Showing an archive one member at a time: archive plug-ins and the built-in ZIP reader. A member
// is written to the temp folder and decoded again like any file, so archives nest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "viewer/core/picture_record.h"
#include "viewer/imaging/bitmap.h"

namespace lumo {

struct Imaging;
struct PictureState;
struct ViewerSettings;

// Lists the archive with plug-in `moduleIndex` and shows the member at state.SubIndex, searching
// on in `direction` past members that cannot be shown (or are larger than MaxSizeInArchive).
std::optional<Bitmap> BrowsePluginArchive(const Imaging& imaging, PictureRecord& record,
                                          std::u16string_view widePath, const std::string& path8,
                                          PictureState& state, size_t moduleIndex,
                                          const ViewerSettings& settings, int direction, int nesting);

// Shows file number state.SubIndex of a ZIP archive (folder entries are not counted).
std::optional<Bitmap> BrowseZip(const Imaging& imaging, PictureRecord& record, const std::string& path8,
                                PictureState& state, const ViewerSettings& settings, int direction,
                                int nesting);

} // namespace lumo
