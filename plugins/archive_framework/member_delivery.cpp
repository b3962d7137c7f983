// Delivery of one member: found in the listing by position, extracted by the hook, handed over as
// a memory block or written as a new file into the caller's folder.
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/unique_fd.h"
#include "plugins/archive_framework/framework_internal.h"

namespace lumo::archive {
namespace {

// A member name from our own listing is a bare file name; refuse anything that could lead the
// joined path out of the destination folder.
bool IsBareFileName(std::u16string_view name)
{
    return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string_view::npos;
}

int WriteMemberFile(std::u16string_view folder, std::u16string_view fileName, const LocalBlock& member)
{
    if (!IsBareFileName(fileName))
        return ResultWriteError;
    const std::string path = NativePath(PathCombine(folder, fileName));
    // O_EXCL: an existing file, or a link planted under the member's name, is never opened.
    UniqueFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file)
        return ResultWriteError;
    // The whole member: a converter may deliver more than the listing announced, and a cut font
    // would be damaged.
    const bool written = WriteFully(file.get(), member.data(), member.size());
    if (file.Close() != 0 || !written) {
        unlink(path.c_str()); // the file is ours (O_EXCL); a partial font helps nobody
        return ResultWriteError;
    }
    return ResultOk;
}

} // namespace

int GetFileWide(const FormatHook& hook, std::u16string_view archive, intptr_t entryPosition,
                void* destination, const std::u16string* folder, unsigned flags)
{
    ArchiveEntryInfoW request{};
    request.position = static_cast<uint32_t>(entryPosition);
    int result = GetListing(hook, archive, 0, nullptr, &request);
    if (result != ResultOk)
        return result;

    LocalBlock member;
    if (flags & OutputMemory) {
        HLOCAL* out = static_cast<HLOCAL*>(destination);
        result = hook.extractMember(archive, request, member);
        *out = result == ResultOk ? member.Release() : nullptr;
        return result;
    }
    result = hook.extractMember(archive, request, member);
    if (result != ResultOk)
        return result;
    return WriteMemberFile(*folder, FieldView(request.fileName), member);
}

} // namespace lumo::archive
