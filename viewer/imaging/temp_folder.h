// The private per-user folder that archive members are extracted into before they are decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

class TempFolder {
  public:
    // $XDG_RUNTIME_DIR/Lumo, else ($TMPDIR or /tmp)/Lumo-<uid>: created 0700 when missing, and
    // accepted only when it is a real folder (not a link) owned by us that nobody else can enter.
    static std::optional<TempFolder> Create();
    // The same checks on a folder of the caller's choice (its parent must exist).
    static std::optional<TempFolder> CreateAt(const std::string& path);

    const std::string& path() const { return path_; }
    std::u16string widePath() const;
    // Where a member of that (already plain) name goes.
    std::string FileFor(std::string_view plainName) const;
    // Removes the folder when it is empty; files left in it stay, and so does the folder.
    bool RemoveIfEmpty() const;

  private:
    explicit TempFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// An archive member's name as a plain file name that stays inside the temp folder: the part after
// the last "/" or "\", control characters and NULs dropped, a leading "." escaped with "_" (so
// ".", ".." and hidden names cannot be made), an empty name replaced by "_", and names longer than
// a file name may be shortened from the front of the stem so the extension survives.
std::string PlainMemberName(std::string_view name);

// Writes `bytes` as the file `path`, replacing any file or link of that name, readable by us only.
bool WriteTempFile(const std::string& path, const void* bytes, size_t size);

} // namespace lumo
