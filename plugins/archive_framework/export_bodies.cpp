// The bodies of the ten exports, given a plug-in's hook. Each wide export and its 8-bit twin are one
// template; a Form supplies the few steps in which the 8-bit side converts names and records.
#include <cstring>

#include "platform/platform.h"
#include "plugins/archive_framework/framework_internal.h"

namespace lumo::archive {
namespace {

// Numbers are copied unchanged, while path and fileName are converted to 8-bit text, each limited
// to its field.
void ToNarrowRecord(const ArchiveEntryInfoW& wide, ArchiveEntryInfo& narrow)
{
    // Clears padding and the unused tails of the text fields too, so nothing the record held
    // before survives.
    std::memset(static_cast<void*>(&narrow), 0, sizeof narrow);
    // The method is 8-bit text in both record forms and needs no conversion; the forced zero after
    // it ends a name that fills the whole field.
    std::memcpy(narrow.method, wide.method, sizeof narrow.method);
    narrow.method[sizeof narrow.method - 1] = '\0';
    narrow.position = wide.position;
    narrow.compressedSize = wide.compressedSize;
    narrow.originalSize = wide.originalSize;
    narrow.timestamp = wide.timestamp;
    WideToAnsi(FieldView(wide.path), narrow.path, ARCHIVE_NAME_CHARS);
    WideToAnsi(FieldView(wide.fileName), narrow.fileName, ARCHIVE_NAME_CHARS);
    narrow.crc = 0;
}

// Names pass as they are; the framework's wide listing and records are the caller's.
struct WideForm {
    using Char = char16_t;
    using Entry = ArchiveEntryInfoW;

    static void PutInfo(std::u16string_view info, char16_t* text, size_t capacity)
    {
        CopyToBuffer(info, text, capacity);
    }
    // A view of the caller's string, not a copy, so it holds only while that string does. The
    // narrow twin returns an owning string instead.
    static std::u16string_view Name(const char16_t* name) { return name; }
    // Release gives the block up to the caller, who must free it.
    static int HandOverListing(LocalBlock listing, HLOCAL* listHandle)
    {
        *listHandle = listing.Release();
        return ResultOk;
    }

    // The caller's record is the request itself: the name is copied in before the archive is
    // even checked, and stays there when no member matches.
    class Lookup {
      public:
        Lookup(ArchiveEntryInfoW& entry, const char16_t* memberName) : entry_(entry)
        {
            // A null name is stored as an empty one, which makes UseListing search by the position
            // already in the record.
            CopyToBuffer(std::u16string_view(memberName ? memberName : u""), entry.fileName,
                         ARCHIVE_NAME_CHARS);
        }
        ArchiveEntryInfoW& Request() { return entry_; }
        // Nothing to do: GetListing has written the found record straight into the caller's.
        void Answer() {}

      private:
        ArchiveEntryInfoW& entry_;
    };
};

// Names arrive in the thread's 8-bit character set and go to the framework as UTF-16; listings
// and records come back converted.
struct NarrowForm {
    using Char = char;
    using Entry = ArchiveEntryInfo;

    static void PutInfo(std::u16string_view info, char* text, size_t capacity)
    {
        WideToAnsi(info, text, capacity);
    }
    static std::u16string Name(const char* name) { return AnsiToWide(name); }
    static int HandOverListing(LocalBlock listing, HLOCAL* listHandle)
    {
        const size_t count = ListingCount(listing);
        // The two record types differ in size, so the list is rebuilt record by record. The extra
        // zero-filled record is the terminator: one member gives two records, the second with an
        // empty method.
        LocalBlock narrow = LocalBlock::Allocate((count + 1) * sizeof(ArchiveEntryInfo), true);
        if (!narrow)
            return ResultNoMemory;
        const ArchiveEntryInfoW* in = ListingRecords(listing);
        ArchiveEntryInfo* out = reinterpret_cast<ArchiveEntryInfo*>(narrow.data());
        for (size_t i = 0; i < count; ++i)
            ToNarrowRecord(in[i], out[i]);
        *listHandle = narrow.Release();
        return ResultOk;
    }

    // A wide scratch record carries the request; the caller's record changes only when a member
    // is found. The name is converted only once the archive has passed its check, so a failed
    // conversion never comes before that check's answer.
    class Lookup {
      public:
        Lookup(ArchiveEntryInfo& entry, const char* memberName)
            : entry_(entry), memberName_(memberName ? memberName : "")
        {
        }
        // Must run before Answer, which converts whatever wide_ holds. The position is carried
        // over because it decides the search when the name is empty.
        ArchiveEntryInfoW& Request()
        {
            wide_.position = entry_.position;
            AnsiToWide(memberName_, wide_.fileName, ARCHIVE_NAME_CHARS);
            return wide_;
        }
        void Answer() { ToNarrowRecord(wide_, entry_); }

      private:
        ArchiveEntryInfo& entry_;
        const char* memberName_;
        ArchiveEntryInfoW wide_{};
    };
};

template <typename Form>
int PluginInfo(const FormatHook& hook, int infoIndex, typename Form::Char* text, int textCapacity)
{
    try {
        // The cast turns a negative index into a large number, -1 into 4294967295, so one
        // comparison enforces the range 0 to 3.
        if (static_cast<unsigned>(infoIndex) > 3)
            return 0;
        const std::u16string_view info = hook.info[infoIndex];
        // Without a buffer the text is skipped but its length is still returned, so a caller can
        // ask for the size first.
        if (text && textCapacity > 0)
            Form::PutInfo(info, text, static_cast<size_t>(textCapacity));
        // Both forms answer the length in UTF-16 units, whatever the 8-bit text took.
        return static_cast<int>(info.size());
    } catch (...) {
        return 0;
    }
}

template <typename Form>
int ArchiveInfo(const FormatHook& hook, const typename Form::Char* archive, intptr_t offset, unsigned flags,
                HLOCAL* listHandle)
{
    // Refused before anything is touched: the cache and *listHandle stay as they were.
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        // Forces a fresh look at the archive. The listing built below stays cached for later File
        // calls, which do not clear it.
        ClearListingCache();
        if (!listHandle)
            return ResultMemoryError;
        *listHandle = nullptr;
        if (!archive)
            return ResultReadError;
        HLOCAL wide = nullptr;
        // An owning string from Form::Name lives until this call returns, long enough for the view
        // GetListing takes. On failure wide stays null, so the early return leaves no block
        // behind.
        const int result = GetListing(hook, Form::Name(archive), offset, &wide, nullptr);
        if (result != ResultOk)
            return result;
        return Form::HandOverListing(LocalBlock(wide), listHandle);
    } catch (...) {
        // An exception must not cross into a C host, so whatever was thrown becomes this code.
        return ResultNoMemory;
    }
}

template <typename Form>
int FileInfo(const FormatHook& hook, const typename Form::Char* archive, intptr_t offset,
             const typename Form::Char* memberName, unsigned flags, typename Form::Entry* entry)
{
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        ClearListingCache();
        if (!entry)
            return ResultMemoryError;
        // Built before the archive is tested, since the wide form owes the caller the copied name
        // even when the archive is null.
        typename Form::Lookup lookup(*entry, memberName);
        if (!archive)
            return ResultReadError;
        ArchiveEntryInfoW& request = lookup.Request();
        const int result = GetListing(hook, Form::Name(archive), offset, nullptr, &request);
        // Only a match is converted back, so an 8-bit caller's record is unchanged after a
        // failure.
        if (result == ResultOk)
            lookup.Answer();
        return result;
    } catch (...) {
        return ResultNoMemory;
    }
}

// Does not clear the cache, so extracting several members of one archive can reuse a single
// listing. The order of the null tests decides which code a caller with several null arguments
// sees: the archive comes first.
template <typename Form>
int File(const FormatHook& hook, const typename Form::Char* archive, intptr_t entryPosition,
         void* destination, unsigned flags)
{
    using Char = typename Form::Char;
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        if (!archive)
            return ResultReadError;
        // Converted once for both outputs, before the destination is looked at.
        const auto wideArchive = Form::Name(archive);
        // The flag decides what destination is: the address of an HLOCAL here, otherwise a folder
        // name in the form's own character type.
        if (flags & OutputMemory) {
            if (!destination)
                return ResultMemoryError;
            return GetFileWide(hook, wideArchive, entryPosition, destination, nullptr, flags);
        }
        if (!destination)
            return ResultWriteError;
        // Constructed directly because a string view, the wide form's result, does not convert to
        // a string implicitly.
        const std::u16string folder(Form::Name(static_cast<const Char*>(destination)));
        return GetFileWide(hook, wideArchive, entryPosition, destination, &folder, flags);
    } catch (...) {
        return ResultNoMemory;
    }
}

} // namespace

int GetPluginInfoW(const FormatHook& hook, int infoIndex, char16_t* text, int textCapacity)
{
    return PluginInfo<WideForm>(hook, infoIndex, text, textCapacity);
}

int GetPluginInfo(const FormatHook& hook, int infoIndex, char* text, int textCapacity)
{
    return PluginInfo<NarrowForm>(hook, infoIndex, text, textCapacity);
}

int IsSupported(const FormatHook& hook, void* head)
{
    try {
        uint8_t bytes[8];
        if (LUMO_HEAD_IS_HANDLE(head)) {
            // The low 16 bits are the descriptor number: 0x7FFF00001234 passes the handle test and
            // gives 0x1234.
            const int fd = static_cast<int>(reinterpret_cast<uintptr_t>(head) & 0xFFFF);
            // Reads from the descriptor's current position and moves it on. A file with fewer than
            // 8 bytes left is not supported.
            if (ReadFully(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
                return 0;
        } else {
            // A head given by address must have at least 8 readable bytes.
            std::memcpy(bytes, head, sizeof bytes);
        }
        return hook.checkSignature(bytes) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int GetArchiveInfoW(const FormatHook& hook, const char16_t* archive, intptr_t offset, unsigned flags,
                    HLOCAL* listHandle)
{
    return ArchiveInfo<WideForm>(hook, archive, offset, flags, listHandle);
}

int GetArchiveInfo(const FormatHook& hook, const char* archive, intptr_t offset, unsigned flags,
                   HLOCAL* listHandle)
{
    return ArchiveInfo<NarrowForm>(hook, archive, offset, flags, listHandle);
}

int GetFileInfoW(const FormatHook& hook, const char16_t* archive, intptr_t offset, const char16_t* memberName,
                 unsigned flags, ArchiveEntryInfoW* entry)
{
    return FileInfo<WideForm>(hook, archive, offset, memberName, flags, entry);
}

int GetFileInfo(const FormatHook& hook, const char* archive, intptr_t offset, const char* memberName,
                unsigned flags, ArchiveEntryInfo* entry)
{
    return FileInfo<NarrowForm>(hook, archive, offset, memberName, flags, entry);
}

int GetFileW(const FormatHook& hook, const char16_t* archive, intptr_t entryPosition, void* destination,
             unsigned flags)
{
    return File<WideForm>(hook, archive, entryPosition, destination, flags);
}

int GetFile(const FormatHook& hook, const char* archive, intptr_t entryPosition, void* destination,
            unsigned flags)
{
    return File<NarrowForm>(hook, archive, entryPosition, destination, flags);
}

} // namespace lumo::archive
