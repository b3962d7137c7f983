// Type names of files from the desktop's shared MIME database, judged by name only.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "viewer/app/folder_listing.h"

namespace lumo {

class MimeTypeNames : public TypeNameSource {
  public:
    std::u16string TypeName(std::u16string_view fileName) override;

  private:
    // A folder holds many files of few types: the database is asked once per extension.
    std::unordered_map<std::u16string, std::u16string> byExtension_;
};

} // namespace lumo
