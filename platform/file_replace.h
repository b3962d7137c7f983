// Making a file anew without a reader ever seeing half of it: the bytes go to a hidden file beside
// it, which is synced and then renamed over it, so a crash leaves the old file or the new one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/platform.h"

namespace lumo {

using RenameFunction = int (*)(const char* from, const char* to);

// Writes `target` through `fill`, which writes the contents into the descriptor it is given and
// answers 0 or an errno value. The new file has the permission bits `mode`. `rename` puts it in
// place (a caller that must not replace an existing file passes one that refuses). Returns 0 or
// the errno value of the step that failed; on a failure nothing is left beside the target.
LUMO_PLATFORM_API int WriteBesideThenRename(const std::string& target, mode_t mode,
                                            const std::function<int(int fd)>& fill,
                                            RenameFunction rename = ::rename);

} // namespace lumo
