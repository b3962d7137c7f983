// Moving and copying one file without ever replacing what is at the target.
#pragma once

#include <string>

#include "platform/file_replace.h"

namespace lumo {

// Renames `from` to `to`, failing with EEXIST when `to` exists. Returns 0 or -1 with errno set,
// as rename() does. Replaceable (a RenameFunction) so that tests can stand in a second file
// system (EXDEV).
int RenameNoReplace(const char* from, const char* to);

// Copies the regular file `from` to `to` (which must not exist) with its permission bits and
// times. The data goes to a hidden temporary file in the target folder, is flushed to disk and
// closed, and only then takes the target's name; a failure leaves no trace. Returns 0 or errno.
int CopyFileNoReplace(const std::string& from, const std::string& to);

// Moves `from` to `to` (which must not exist). Across file systems it copies as above and
// removes the source only once the copy is complete and closed. Returns 0 or errno.
int MoveFileNoReplace(const std::string& from, const std::string& to,
                      RenameFunction rename = RenameNoReplace);

} // namespace lumo
