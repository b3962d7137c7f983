// The part every archive plug-in shares: the ten exports, the listing cache, member look-up, the
// 8-bit forms and the delivery of a member into memory or into a folder. A plug-in supplies only
// its FormatHook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_reader.h"
#include "plugin_api/local_block.h"
#include "plugin_api/plugin_api.h"

namespace lumo::archive {

// Tables of the font containers start on 4-byte boundaries.
inline uint64_t Pad4(uint64_t n)
{
    return (n + 3) & ~uint64_t{3};
}

// Sum of the big-endian 32-bit words of a table, its last word taken as zero-padded.
uint32_t SfntChecksum(std::span<const uint8_t> bytes);

// Writes the 12-byte offset table of an sfnt with `numTables` tables: the version and the
// binary-search fields computed from the count.
void PutSfntHeader(uint8_t* out, uint32_t version, uint16_t numTables);

// What one container format adds to the framework.
struct FormatHook {
    // The first 8 bytes of a file: true when this plug-in handles it.
    bool (*checkSignature)(const uint8_t head[8]);
    // Builds the listing of the named archive (read from its first byte) into `listing`.
    int (*buildListing)(std::u16string_view archive, LocalBlock& listing);
    // Extracts the member that `record` (from the listing) describes into `member`.
    int (*extractMember)(std::u16string_view archive, const ArchiveEntryInfoW& record, LocalBlock& member);
    // "00AM", name line, file-name pattern, description.
    const char16_t* info[4];
};

// ---- helpers for hooks --------------------------------------------------------------------

// The whole archive file and its last-write time as a listing records it.
struct ArchiveFile {
    int result = ResultOk; // ResultReadError, ResultNoMemory or ResultUnsupported on failure
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    int64_t timestamp = 0;
    std::span<const uint8_t> span() const { return {bytes.get(), size}; }
};
ArchiveFile ReadArchiveFile(std::u16string_view archive);

// Seconds since 1970 of a FILETIME as listings carry them: truncated toward zero, then taken as
// a signed 32-bit value and widened again, as the record has always been filled.
int64_t ListingTimestamp(uint64_t fileTime);

// A zero-filled listing with room for `members` records plus the terminator.
LocalBlock NewListing(size_t members);
ArchiveEntryInfoW* ListingRecords(const LocalBlock& listing);
size_t ListingCount(const LocalBlock& listing);

void FillRecord(ArchiveEntryInfoW& record, const char* method, uint64_t position, uint64_t size,
                int64_t timestamp, std::u16string_view fileName);

// `stem` + `suffix`, with the stem shortened (by whole characters) so that the name fits a
// record's fileName both as UTF-16 and as 8-bit text; the suffix (number and extension) stays.
std::u16string FitMemberName(std::u16string_view stem, std::u16string_view suffix);

// The listing of a single-font container: one record at position 0, named like the archive
// with ".otf" (CFF outlines) or ".ttf" in place of its extension.
int ListSingleMember(LocalBlock& listing, std::u16string_view archive, const char* method, uint64_t size,
                     int64_t timestamp, bool cffOutlines);

// True when bytes 0-3, read as a text that a zero byte ends, equal `tag` without regard to the
// case of ASCII letters.
bool TagEqualsNoCase(const uint8_t* bytes, const char (&tag)[5]);

// ---- the exports, given a plug-in's hook --------------------------------------------------

int GetPluginInfoW(const FormatHook& hook, int infoIndex, char16_t* text, int textCapacity);
int GetPluginInfo(const FormatHook& hook, int infoIndex, char* text, int textCapacity);
int IsSupported(const FormatHook& hook, void* head);
int GetArchiveInfoW(const FormatHook& hook, const char16_t* archive, intptr_t offset, unsigned flags,
                    HLOCAL* listHandle);
int GetArchiveInfo(const FormatHook& hook, const char* archive, intptr_t offset, unsigned flags,
                   HLOCAL* listHandle);
int GetFileInfoW(const FormatHook& hook, const char16_t* archive, intptr_t offset, const char16_t* memberName,
                 unsigned flags, ArchiveEntryInfoW* entry);
int GetFileInfo(const FormatHook& hook, const char* archive, intptr_t offset, const char* memberName,
                unsigned flags, ArchiveEntryInfo* entry);
int GetFileW(const FormatHook& hook, const char16_t* archive, intptr_t entryPosition, void* destination,
             unsigned flags);
int GetFile(const FormatHook& hook, const char* archive, intptr_t entryPosition, void* destination,
            unsigned flags);

// Empties the listing cache (the plug-in's unload does this too).
void ClearListingCache();

} // namespace lumo::archive
