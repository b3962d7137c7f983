// Which version of a file is on disk, as stat tells it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace lumo {

// Another file, a rewrite or a change of the file's metadata (a copy that kept the old time
// included) gives another stamp, as long as the change falls into another tick of the file
// system's clock.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedNs = 0; // nanoseconds since 1970
    int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

LUMO_PLATFORM_API FileStamp StampOf(const struct stat& st);
// Nothing when the file cannot be looked at (gone).
LUMO_PLATFORM_API std::optional<FileStamp> StampOf(const std::string& path);

} // namespace lumo
