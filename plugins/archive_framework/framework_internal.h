// What the framework's own sources share and the plug-ins' hooks never call: opening a file, the
// listing look-up behind the exports and the delivery of a member.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fd_io.h"
#include "plugins/archive_framework/archive_framework.h"

namespace lumo::archive {

// ---- file_io.cpp ----

int OpenForReading(std::u16string_view name);

// ---- listing_cache.cpp ----

// The listing of `archive`, from the cache or built by the hook once the signature at `offset`
// matches, used in one of two ways: with `copyTo`, a copy of the whole listing is handed out
// there; otherwise `request` receives the record its fileName names (its position when the name
// is empty). A request that matches nothing answers ResultUnsupported from a cached listing and
// ResultNotImplemented from one just built, as hosts have always seen.
int GetListing(const FormatHook& hook, std::u16string_view archive, intptr_t offset, HLOCAL* copyTo,
               ArchiveEntryInfoW* request);

// ---- member_delivery.cpp ----

// Extracts the member at `entryPosition`: into a new block stored through `destination` (an
// HLOCAL*) with OutputMemory, into a new file in `*folder` otherwise.
int GetFileWide(const FormatHook& hook, std::u16string_view archive, intptr_t entryPosition,
                void* destination, const std::u16string* folder, unsigned flags);

// ---- shared record access ----

// A record's text field as a view, never reading past the field.
inline std::u16string_view FieldView(const char16_t (&field)[ARCHIVE_NAME_CHARS])
{
    size_t n = 0;
    while (n < ARCHIVE_NAME_CHARS && field[n] != u'\0')
        ++n;
    return {field, n};
}

} // namespace lumo::archive
