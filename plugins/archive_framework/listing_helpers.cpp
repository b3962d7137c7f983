// What hooks build their listings with: the listing block and its records, member names that fit
// a record, listing timestamps and the tag compare of the signature tests.
#include <cstring>

#include "platform/platform.h"
#include "plugins/archive_framework/archive_framework.h"

namespace lumo::archive {
namespace {

// The archive's file name with its extension replaced by that of the font inside.
std::u16string SingleMemberName(std::u16string_view archive, bool cffOutlines)
{
    const std::u16string_view file = PathStripPath(archive);
    const size_t dot = PathFindExtension(file);
    return FitMemberName(file.substr(0, dot), cffOutlines ? u".otf" : u".ttf");
}

} // namespace

int64_t ListingTimestamp(uint64_t fileTime)
{
    return static_cast<int32_t>(static_cast<uint32_t>(FileTimeToUnixSeconds(fileTime)));
}

LocalBlock NewListing(size_t members)
{
    return LocalBlock::Allocate((members + 1) * sizeof(ArchiveEntryInfoW), true);
}

ArchiveEntryInfoW* ListingRecords(const LocalBlock& listing)
{
    return reinterpret_cast<ArchiveEntryInfoW*>(listing.data());
}

size_t ListingCount(const LocalBlock& listing)
{
    const size_t capacity = listing.size() / sizeof(ArchiveEntryInfoW);
    const ArchiveEntryInfoW* records = ListingRecords(listing);
    size_t n = 0;
    while (n < capacity && records[n].method[0] != '\0')
        ++n;
    return n;
}

void FillRecord(ArchiveEntryInfoW& record, const char* method, uint64_t position, uint64_t size,
                int64_t timestamp, std::u16string_view fileName)
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    CopyToBuffer(std::string_view(method), record.method, sizeof record.method);
    record.position = position;
    record.compressedSize = size;
    record.originalSize = size;
    record.timestamp = timestamp;
    CopyToBuffer(fileName, record.fileName, ARCHIVE_NAME_CHARS);
}

std::u16string FitMemberName(std::u16string_view stem, std::u16string_view suffix)
{
    constexpr size_t kLimit = ARCHIVE_NAME_CHARS - 1;
    std::u16string name;
    for (;;) {
        name.assign(stem);
        name += suffix;
        if (stem.empty() || (name.size() <= kLimit && WideToAnsi(name).size() <= kLimit))
            return name;
        // Drop the last character, both halves of a surrogate pair together.
        size_t cut = stem.size() - 1;
        if (cut > 0 && stem[cut] >= 0xDC00 && stem[cut] <= 0xDFFF && stem[cut - 1] >= 0xD800 &&
            stem[cut - 1] <= 0xDBFF)
            --cut;
        stem = stem.substr(0, cut);
    }
}

int ListSingleMember(LocalBlock& listing, std::u16string_view archive, const char* method, uint64_t size,
                     int64_t timestamp, bool cffOutlines)
{
    listing = NewListing(1);
    if (!listing)
        return ResultNoMemory;
    FillRecord(ListingRecords(listing)[0], method, 0, size, timestamp,
               SingleMemberName(archive, cffOutlines));
    return ResultOk;
}

bool TagEqualsNoCase(const uint8_t* bytes, const char (&tag)[5])
{
    for (size_t i = 0; i < 4; ++i) {
        uint8_t b = bytes[i];
        if (b >= 'A' && b <= 'Z')
            b = static_cast<uint8_t>(b - 'A' + 'a');
        uint8_t t = static_cast<uint8_t>(tag[i]);
        if (t >= 'A' && t <= 'Z')
            t = static_cast<uint8_t>(t - 'A' + 'a');
        if (b != t)
            return false; // also where a zero byte ends the text early
    }
    return true;
}

} // namespace lumo::archive
