// fontunbox1: a WOFF 1.0 font as an archive holding its sfnt font.
#include "plugins/archive_framework/archive_framework.h"
#include "plugins/fontunbox1/woff.h"

namespace lumo::archive {
namespace {

int BuildListing(std::u16string_view archive, LocalBlock& listing)
{
    const ArchiveFile file = ReadArchiveFile(archive);
    if (file.result != ResultOk)
        return file.result;
    const fontunbox1::WoffResult woff = fontunbox1::ConvertWoff(file.span(), nullptr);
    if (woff.status != fontunbox1::WoffResult::Ok || woff.size == 0)
        return ResultUnsupported;
    return ListSingleMember(listing, archive, "woff", woff.size, file.timestamp,
                            fontunbox1::HasCffFlavor(file.span()));
}

// There is one member, so the record's position is not consulted.
int ExtractMember(std::u16string_view archive, const ArchiveEntryInfoW& /*record*/, LocalBlock& member)
{
    const ArchiveFile file = ReadArchiveFile(archive);
    if (file.result != ResultOk)
        return file.result;
    const fontunbox1::WoffResult measured = fontunbox1::ConvertWoff(file.span(), nullptr);
    if (measured.status != fontunbox1::WoffResult::Ok)
        return ResultUnsupported;
    LocalBlock block = LocalBlock::Allocate(measured.size, false);
    if (!block)
        return ResultNoMemory;
    // A table that does not inflate to its full length would leave garbage in the font.
    if (fontunbox1::ConvertWoff(file.span(), block.data()).status != fontunbox1::WoffResult::Ok)
        return ResultUnsupported;
    member = std::move(block);
    return ResultOk;
}

} // namespace

const FormatHook& Fontunbox1Hook()
{
    static const FormatHook hook{fontunbox1::IsWoffSignature,
                                 BuildListing,
                                 ExtractMember,
                                 {u"00AM", u"fontunbox1 by Vemlo", u"*.woff", u"Webフォント(woff)"}};
    return hook;
}

} // namespace lumo::archive
