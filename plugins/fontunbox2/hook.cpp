// fontunbox2: a WOFF2 font as an archive holding its sfnt font.
#include "plugins/archive_framework/archive_framework.h"
#include "plugins/fontunbox2/woff2_driver.h"

namespace lumo::archive {
namespace {

// Only the header is read: a damaged body is listed and fails when it is extracted.
int BuildListing(std::u16string_view archive, LocalBlock& listing)
{
    const ArchiveFile file = ReadArchiveFile(archive);
    if (file.result != ResultOk)
        return file.result;
    const uint32_t size = fontunbox2::ReadWoff2DeclaredSize(file.span());
    if (size == 0 || file.size < 8 || !fontunbox2::IsWoff2Signature(file.bytes.get()))
        return ResultUnsupported;
    return ListSingleMember(listing, archive, "woff2", size, file.timestamp,
                            fontunbox2::HasCffFlavor(file.span()));
}

// There is one member, so the record's position is not consulted.
int ExtractMember(std::u16string_view archive, const ArchiveEntryInfoW& /*record*/, LocalBlock& member)
{
    const ArchiveFile file = ReadArchiveFile(archive);
    if (file.result != ResultOk)
        return file.result;
    return fontunbox2::ConvertWoff2(file.span(), member);
}

} // namespace

const FormatHook& Fontunbox2Hook()
{
    static const FormatHook hook{fontunbox2::IsWoff2Signature,
                                 BuildListing,
                                 ExtractMember,
                                 {u"00AM", u"fontunbox2 by Vemlo", u"*.woff2", u"Webフォント(woff2)"}};
    return hook;
}

} // namespace lumo::archive
