// fontsplit: a TrueType Collection as an archive of its faces.
#include <cstdio>

#include "platform/platform.h"
#include "plugins/archive_framework/archive_framework.h"
#include "plugins/fontsplit/collection.h"

namespace lumo::archive {
namespace {

// The listing shows the first faces only, numbered 00 to 09.
constexpr uint32_t kMaxListedFaces = 10;

int BuildListing(std::u16string_view archive, LocalBlock& listing)
{
    const ArchiveFile file = ReadArchiveFile(archive);
    if (file.result != ResultOk)
        return file.result;
    uint64_t sizes[kMaxListedFaces];
    uint32_t faces = 0;
    for (; faces < kMaxListedFaces; ++faces) {
        const fontsplit::FaceResult face = fontsplit::ExtractFace(file.span(), faces, nullptr);
        if (face.status != fontsplit::FaceResult::Ok) {
            // A damaged face ends the list like a missing one; a collection whose very first
            // face is unusable is refused rather than shown as empty.
            if (face.status == fontsplit::FaceResult::Damaged && faces == 0)
                return ResultUnsupported;
            break;
        }
        sizes[faces] = face.size;
    }
    listing = NewListing(faces);
    if (!listing)
        return ResultNoMemory;
    const std::u16string_view file_name = PathStripPath(archive);
    const std::u16string_view stem = file_name.substr(0, PathFindExtension(file_name));
    ArchiveEntryInfoW* records = ListingRecords(listing);
    for (uint32_t i = 0; i < faces; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%02u.ttf", i);
        FillRecord(records[i], "ttf", i, sizes[i], file.timestamp, FitMemberName(stem, AnsiToWide(suffix)));
    }
    return ResultOk;
}

int ExtractMember(std::u16string_view archive, const ArchiveEntryInfoW& record, LocalBlock& member)
{
    const ArchiveFile file = ReadArchiveFile(archive);
    if (file.result != ResultOk)
        return file.result;
    // The file may have changed since it was listed: the face is checked again.
    const uint32_t index = static_cast<uint32_t>(record.position);
    const fontsplit::FaceResult face = fontsplit::ExtractFace(file.span(), index, nullptr);
    if (face.status != fontsplit::FaceResult::Ok)
        return ResultUnsupported;
    member = LocalBlock::Allocate(face.size, false);
    if (!member)
        return ResultNoMemory;
    fontsplit::ExtractFace(file.span(), index, member.data());
    return ResultOk;
}

} // namespace

const FormatHook& FontsplitHook()
{
    static const FormatHook hook{fontsplit::IsCollectionSignature,
                                 BuildListing,
                                 ExtractMember,
                                 {u"00AM", u"fontsplit by Vemlo", u"*.ttc", u"フォントコレクション"}};
    return hook;
}

} // namespace lumo::archive
