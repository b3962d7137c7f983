// Listing cache, member look-up and member delivery shared by the archive plug-ins.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/platform.h"
#include "platform/unique_fd.h"
#include "plugins/archive_framework/archive_framework.h"

namespace lumo::archive {
namespace {

// The containers locate their tables with 32-bit offsets and were always positioned with signed
// 32-bit file offsets; nothing larger can be a font container we handle.
constexpr uint64_t kMaxArchiveBytes = 0x7FFFFFFF;

// The slots form a ring: the seventeenth listing after a Clear replaces the oldest.
constexpr size_t kCacheSlots = 16;

// Returns -1 on failure. O_CLOEXEC keeps the descriptor from being inherited by a program the host
// starts.
int OpenForReading(std::u16string_view name)
{
    return open(NativePath(name).c_str(), O_RDONLY | O_CLOEXEC);
}

// Reads up to n bytes; returns how many arrived, or -1 on a read error.
ssize_t ReadFully(int fd, uint8_t* out, size_t n)
{
    size_t got = 0;
    // read may deliver less than asked, so the loop goes on until n bytes or the end of the file.
    // With n = 8 and a 5-byte file it gets 5, then 0, and returns 5; callers must compare the
    // count themselves.
    while (got < n) {
        const ssize_t r = read(fd, out + got, n - got);
        if (r < 0) {
            // A signal interrupted the call before any data arrived; nothing is lost by trying
            // again.
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// Repeats after partial writes until everything is out. Zero bytes succeed without a write, so an
// empty member is valid.
bool WriteFully(int fd, const uint8_t* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A record's text field as a view, never reading past the field.
std::u16string_view FieldView(const char16_t (&field)[ARCHIVE_NAME_CHARS])
{
    size_t n = 0;
    while (n < ARCHIVE_NAME_CHARS && field[n] != u'\0')
        ++n;
    // Points into the record, so the view is valid only while the record lives and is not
    // overwritten. A field without a terminator yields its full length.
    return {field, n};
}

// ---- the cache ----

class ListingCache {
  public:
    ~ListingCache() { Clear(); }

    // Runs `use` on the newest listing whose key matches, under the lock; false on a miss. An
    // exact key wins over one that differs only in letter case, since on this system such
    // names are different files.
    template <typename Use> bool Lookup(std::u16string_view key, Use&& use, int& result)
    {
        // The lock is held while `use` runs, so no other thread can replace or free the listing
        // under it. `use` must therefore not call back into this cache: the mutex is not
        // recursive.
        std::lock_guard lock(mutex_);
        // Pass 0 compares keys exactly and pass 1 ignores case, so an older exact match still
        // beats a newer one that differs in case.
        for (int pass = 0; pass < 2; ++pass) {
            size_t slot = next_;
            for (size_t visited = 0; visited < kCacheSlots; ++visited) {
                // Steps back from the newest slot; adding kCacheSlots first keeps the unsigned
                // value from wrapping below zero. With next_ = 2 the order is 1, 0, 15, 14 and so
                // on.
                slot = (slot + kCacheSlots - 1) % kCacheSlots;
                Slot& s = slots_[slot];
                // Slots fill in order from 0, so behind an empty one there is nothing older. This
                // ends the current pass only.
                if (!s.listing)
                    break;
                if (pass == 0 ? s.key == key : EqualsNoCase(s.key, key)) {
                    result = use(s.listing);
                    return true;
                }
            }
        }
        return false;
    }

    // Does not look for an equal key. Two threads that missed at the same time may both insert one
    // archive; Lookup then meets the newer listing first.
    template <typename Use> int Insert(std::u16string_view key, LocalBlock listing, Use&& use)
    {
        std::lock_guard lock(mutex_);
        Slot& s = slots_[next_];
        // Once the ring is full, this drops the oldest listing.
        s.listing = std::move(listing);
        s.key.assign(key);
        next_ = (next_ + 1) % kCacheSlots;
        // Runs under the same lock, so the new listing cannot be pushed out before it has been
        // used.
        return use(s.listing);
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        for (Slot& s : slots_) {
            s.listing.Reset();
            s.key.clear();
        }
        // Starting again at 0 keeps the filled slots in one run that ends just before next_, which
        // the early stop in Lookup depends on.
        next_ = 0;
    }

  private:
    // A null listing marks an empty slot. The key is the archive name as the caller gave it, so
    // two spellings of one path get separate entries.
    struct Slot {
        LocalBlock listing;
        std::u16string key;
    };
    // Guards slots_ and next_.
    std::mutex mutex_;
    std::array<Slot, kCacheSlots> slots_;
    // The slot the next Insert fills; the newest listing sits just before it.
    size_t next_ = 0;
};

// One per loaded plug-in; its destructor runs when the plug-in is unloaded and frees every listing.
ListingCache g_cache;

// What GetListing does with a listing once it has one, cached or new: hands the caller a copy of
// the whole listing, or fills the one record the caller asked for by name or position.
int UseListing(const LocalBlock& listing, HLOCAL* copyTo, ArchiveEntryInfoW* request, bool fromCache)
{
    // A non-null copyTo takes precedence, and only then may request be null. The caller gets a
    // block of its own, since the cached one can be dropped by any later Clear.
    if (copyTo) {
        // No zero-filling is needed, because the copy overwrites the whole block.
        LocalBlock copy = LocalBlock::Allocate(listing.size(), false);
        if (!copy) {
            *copyTo = nullptr;
            return ResultNoMemory;
        }
        std::memcpy(copy.data(), listing.data(), listing.size());
        *copyTo = copy.Release();
        return ResultOk;
    }
    const ArchiveEntryInfoW* records = ListingRecords(listing);
    const size_t count = ListingCount(listing);
    // A view into the request itself; the copy at the end overwrites it, so it must not be used
    // after that.
    const std::u16string_view wanted = FieldView(request->fileName);
    const ArchiveEntryInfoW* found = nullptr;
    // A name decides alone, and the position counts only when the name is empty. An exact match
    // anywhere in the list beats an earlier one that differs in case.
    if (!wanted.empty()) {
        for (size_t i = 0; i < count && !found; ++i)
            if (FieldView(records[i].fileName) == wanted)
                found = &records[i];
        for (size_t i = 0; i < count && !found; ++i)
            if (EqualsNoCase(FieldView(records[i].fileName), wanted))
                found = &records[i];
    } else {
        // Members that share a position cannot be told apart here; the first one wins.
        for (size_t i = 0; i < count && !found; ++i)
            if (records[i].position == request->position)
                found = &records[i];
    }
    // The code for a missing member depends on where the listing came from: ResultUnsupported from
    // the cache, ResultNotImplemented from one just built.
    if (!found)
        return fromCache ? ResultUnsupported : ResultNotImplemented;
    std::memcpy(static_cast<void*>(request), found, sizeof *request);
    return ResultOk;
}

// Tries the cache first; on a miss it checks the signature, lets the hook build the listing,
// caches it and answers from it. Exactly one of copyTo and request is expected. On a hit the file
// is not opened and offset plays no part.
int GetListing(const FormatHook& hook, std::u16string_view archive, intptr_t offset, HLOCAL* copyTo,
               ArchiveEntryInfoW* request)
{
    int result = ResultOk;
    const auto fromCache = [&](const LocalBlock& l) { return UseListing(l, copyTo, request, true); };
    if (g_cache.Lookup(archive, fromCache, result))
        return result;

    {
        UniqueFd file(OpenForReading(archive));
        if (!file)
            return ResultReadError;
        // Only the low 32 bits count, as a signed offset from the start.
        const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(offset));
        // An offset of 0x100000000 counts as 0, while 0x80000000 becomes negative and is refused.
        // Seeking past the end succeeds, but the read then comes up short and the archive is
        // unsupported.
        if (start < 0 || lseek(file.get(), start, SEEK_SET) != start)
            return ResultReadError;
        uint8_t head[8];
        const ssize_t got = ReadFully(file.get(), head, sizeof head);
        if (got < 0)
            return ResultReadError;
        // The hook is given the name and opens the archive itself, so this descriptor is no longer
        // needed.
        file.Close();
        // The length is tested first, so the hook never sees head bytes that were not read.
        if (got < static_cast<ssize_t>(sizeof head) || !hook.checkSignature(head))
            return ResultUnsupported;
    }

    LocalBlock listing;
    // Built without holding the cache lock, so other threads can use the cache while this archive
    // is read. A failure is not cached, and the next call tries again.
    result = hook.buildListing(archive, listing);
    if (result != ResultOk)
        return result;
    // A null listing must not reach the cache: Lookup would take its slot for an empty one and
    // stop there.
    if (!listing)
        return ResultNoMemory;
    return g_cache.Insert(archive, std::move(listing),
                          [&](const LocalBlock& l) { return UseListing(l, copyTo, request, false); });
}

// Expects the narrow record to be fully writable, as nothing of its old content is kept.
void ToNarrowRecord(const ArchiveEntryInfoW& wide, ArchiveEntryInfo& narrow)
{
    std::memset(static_cast<void*>(&narrow), 0, sizeof narrow);
    std::memcpy(narrow.method, wide.method, sizeof narrow.method);
    narrow.method[sizeof narrow.method - 1] = '\0';
    narrow.position = wide.position;
    narrow.compressedSize = wide.compressedSize;
    narrow.originalSize = wide.originalSize;
    narrow.timestamp = wide.timestamp;
    // Bounded by FieldView on the reading side and by the capacity on the writing side.
    WideToAnsi(FieldView(wide.path), narrow.path, ARCHIVE_NAME_CHARS);
    WideToAnsi(FieldView(wide.fileName), narrow.fileName, ARCHIVE_NAME_CHARS);
    narrow.crc = 0;
}

// A member name from our own listing is a bare file name; refuse anything that could lead the
// joined path out of the destination folder.
bool IsBareFileName(std::u16string_view name)
{
    // "." and ".." would name the folder itself and its parent, and a slash would start another
    // path component. "a/b.ttf" is refused, while "..a" passes as an ordinary name.
    return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string_view::npos;
}

// Creates the member as a new file in the folder. An existing file of that name makes the call
// fail and is left as it was.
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
    // Close stands first in the condition so that it runs whether or not the writing worked; it
    // can also report a write error that surfaced late.
    if (file.Close() != 0 || !written) {
        unlink(path.c_str()); // the file is ours (O_EXCL); a partial font helps nobody
        return ResultWriteError;
    }
    return ResultOk;
}

// Finds the record by position, has the hook extract the member, then hands over the block or
// writes the file. `folder` must not be null when OutputMemory is clear.
int GetFileWide(const FormatHook& hook, std::u16string_view archive, intptr_t entryPosition,
                void* destination, const std::u16string* folder, unsigned flags)
{
    // Zeroed so that fileName is empty, which makes the search go by position.
    ArchiveEntryInfoW request{};
    // Drops a sign extension: a position of 0x80000000 that arrived as a negative 32-bit number,
    // 0xFFFFFFFF80000000, matches its record again.
    request.position = static_cast<uint32_t>(entryPosition);
    // On success the request has become the complete record, which the hook and the file name
    // below rely on.
    int result = GetListing(hook, archive, 0, nullptr, &request);
    if (result != ResultOk)
        return result;

    LocalBlock member;
    if (flags & OutputMemory) {
        // A failed look-up has already returned with the caller's handle untouched; a failed
        // extraction sets it to null.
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

} // namespace

// ---- helpers ----

int64_t ListingTimestamp(uint64_t fileTime)
{
    // A count of 2147483648 seconds comes out as -2147483648, because the signed 32-bit value is
    // sign-extended on return.
    return static_cast<int32_t>(static_cast<uint32_t>(FileTimeToUnixSeconds(fileTime)));
}

// Does not report through its return type alone: callers must test `result` before using the
// bytes.
ArchiveFile ReadArchiveFile(std::u16string_view archive)
{
    ArchiveFile file;
    UniqueFd fd(OpenForReading(archive));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0) {
        file.result = ResultReadError;
        return file;
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxArchiveBytes) {
        file.result = ResultUnsupported;
        return file;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // The nothrow form returns null instead of throwing, so a shortage is reported as
    // ResultNoMemory. An empty file still gets a one-byte buffer.
    file.bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!file.bytes) {
        file.result = ResultNoMemory;
        return file;
    }
    // A file that shrank after fstat gives a short count and fails here; bytes added since then
    // are not read.
    if (ReadFully(fd.get(), file.bytes.get(), size) != static_cast<ssize_t>(size)) {
        file.result = ResultReadError;
        return file;
    }
    // Set only after every byte has arrived, so span() is empty on each failure path, even when a
    // buffer was allocated.
    file.size = size;
    // An unavailable write time is no error; the timestamp stays 0.
    if (const auto t = FileWriteTime(fd.get()))
        file.timestamp = ListingTimestamp(*t);
    return file;
}

// Two members get three records; the last stays zero and its empty method ends the list. Callers
// must test the block, as the allocation can fail.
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
    // Stops at the first empty method, or at the end of the block if there is no terminator.
    while (n < capacity && records[n].method[0] != '\0')
        ++n;
    return n;
}

// The method must not be empty, or ListingCount would take this record for the terminator and hide
// it and those behind it. The one size serves as both compressed and original size.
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
    // Leaves room for the terminating zero.
    constexpr size_t kLimit = ARCHIVE_NAME_CHARS - 1;
    std::u16string name;
    for (;;) {
        name.assign(stem);
        name += suffix;
        // Both lengths are tested because a character may take more bytes in 8-bit text than it
        // has UTF-16 units. An empty stem ends the loop even if the suffix alone is too long.
        if (stem.empty() || (name.size() <= kLimit && WideToAnsi(name).size() <= kLimit))
            return name;
        // Drop the last character, both halves of a surrogate pair together.
        size_t cut = stem.size() - 1;
        // For "a" followed by a surrogate pair, cut starts at 2 on the low half and moves to 1,
        // leaving "a". The cut > 0 test protects the look at the unit before.
        if (cut > 0 && stem[cut] >= 0xDC00 && stem[cut] <= 0xDFFF && stem[cut - 1] >= 0xD800 &&
            stem[cut - 1] <= 0xDBFF)
            --cut;
        stem = stem.substr(0, cut);
    }
}

// With CFF outlines, "dir/a.xyz" becomes "a.otf": the folder is stripped first, so a dot in a
// folder name is not taken for the extension.
std::u16string SingleMemberName(std::u16string_view archive, bool cffOutlines)
{
    const std::u16string_view file = PathStripPath(archive);
    const size_t dot = PathFindExtension(file);
    return FitMemberName(file.substr(0, dot), cffOutlines ? u".otf" : u".ttf");
}

// The array type admits only four-character literals. Letters are folded by hand, so the result
// does not depend on the locale.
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

void ClearListingCache()
{
    g_cache.Clear();
}

// ---- exports ----

int GetPluginInfoW(const FormatHook& hook, int infoIndex, char16_t* text, int textCapacity)
{
    try {
        // Seen as unsigned, a negative index is larger than 3 and is refused by the same test.
        if (static_cast<unsigned>(infoIndex) > 3)
            return 0;
        const std::u16string_view info = hook.info[infoIndex];
        if (text && textCapacity > 0)
            CopyToBuffer(info, text, static_cast<size_t>(textCapacity));
        return static_cast<int>(info.size());
    } catch (...) {
        return 0;
    }
}

int GetPluginInfo(const FormatHook& hook, int infoIndex, char* text, int textCapacity)
{
    try {
        if (static_cast<unsigned>(infoIndex) > 3)
            return 0;
        const std::u16string_view info = hook.info[infoIndex];
        if (text && textCapacity > 0)
            WideToAnsi(info, text, static_cast<size_t>(textCapacity));
        // Counts UTF-16 units, not the bytes written to text, and is not reduced when the text was
        // cut.
        return static_cast<int>(info.size());
    } catch (...) {
        return 0;
    }
}

int IsSupported(const FormatHook& hook, void* head)
{
    try {
        uint8_t bytes[8];
        if (LUMO_HEAD_IS_HANDLE(head)) {
            const int fd = static_cast<int>(reinterpret_cast<uintptr_t>(head) & 0xFFFF);
            // Anything short of 8 bytes, a read error included, answers 0 and never reaches the
            // hook.
            if (ReadFully(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
                return 0;
        } else {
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
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        // Also runs when the arguments below turn out to be null, so even a failed call empties
        // the cache.
        g_cache.Clear();
        if (!listHandle)
            return ResultMemoryError;
        *listHandle = nullptr;
        if (!archive)
            return ResultReadError;
        return GetListing(hook, archive, offset, listHandle, nullptr);
    } catch (...) {
        return ResultNoMemory;
    }
}

int GetArchiveInfo(const FormatHook& hook, const char* archive, intptr_t offset, unsigned flags,
                   HLOCAL* listHandle)
{
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        g_cache.Clear();
        if (!listHandle)
            return ResultMemoryError;
        *listHandle = nullptr;
        if (!archive)
            return ResultReadError;
        HLOCAL wideHandle = nullptr;
        // The converted name is a temporary that lasts until GetListing returns; the cache keeps
        // its own copy of the key.
        const int result = GetListing(hook, AnsiToWide(archive), offset, &wideHandle, nullptr);
        if (result != ResultOk)
            return result;
        // Takes the wide copy over at once; only the narrow list goes to the caller.
        const LocalBlock wide(wideHandle);
        const size_t count = ListingCount(wide);
        LocalBlock narrow = LocalBlock::Allocate((count + 1) * sizeof(ArchiveEntryInfo), true);
        if (!narrow)
            return ResultNoMemory;
        const ArchiveEntryInfoW* in = ListingRecords(wide);
        ArchiveEntryInfo* out = reinterpret_cast<ArchiveEntryInfo*>(narrow.data());
        for (size_t i = 0; i < count; ++i)
            ToNarrowRecord(in[i], out[i]);
        *listHandle = narrow.Release();
        return result;
    } catch (...) {
        return ResultNoMemory;
    }
}

int GetFileInfoW(const FormatHook& hook, const char16_t* archive, intptr_t offset, const char16_t* memberName,
                 unsigned flags, ArchiveEntryInfoW* entry)
{
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        g_cache.Clear();
        if (!entry)
            return ResultMemoryError;
        // One record serves as request and answer. With no name given, the caller must have set
        // its position.
        CopyToBuffer(std::u16string_view(memberName ? memberName : u""), entry->fileName, ARCHIVE_NAME_CHARS);
        if (!archive)
            return ResultReadError;
        return GetListing(hook, archive, offset, nullptr, entry);
    } catch (...) {
        return ResultNoMemory;
    }
}

int GetFileInfo(const FormatHook& hook, const char* archive, intptr_t offset, const char* memberName,
                unsigned flags, ArchiveEntryInfo* entry)
{
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        g_cache.Clear();
        if (!entry)
            return ResultMemoryError;
        if (!archive)
            return ResultReadError;
        // A scratch record takes the answer, so the caller's record is written only on success.
        ArchiveEntryInfoW wide{};
        wide.position = entry->position;
        AnsiToWide(memberName ? memberName : "", wide.fileName, ARCHIVE_NAME_CHARS);
        const int result = GetListing(hook, AnsiToWide(archive), offset, nullptr, &wide);
        if (result == ResultOk)
            ToNarrowRecord(wide, *entry);
        return result;
    } catch (...) {
        return ResultNoMemory;
    }
}

// Leaves the cache alone, unlike the listing and info calls, so extracting after listing need not
// parse the archive again.
int GetFileW(const FormatHook& hook, const char16_t* archive, intptr_t entryPosition, void* destination,
             unsigned flags)
{
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        if (!archive)
            return ResultReadError;
        if (flags & OutputMemory) {
            if (!destination)
                return ResultMemoryError;
            return GetFileWide(hook, archive, entryPosition, destination, nullptr, flags);
        }
        if (!destination)
            return ResultWriteError;
        // Without OutputMemory, destination is a zero-terminated UTF-16 folder name.
        const std::u16string folder(static_cast<const char16_t*>(destination));
        return GetFileWide(hook, archive, entryPosition, destination, &folder, flags);
    } catch (...) {
        return ResultNoMemory;
    }
}

int GetFile(const FormatHook& hook, const char* archive, intptr_t entryPosition, void* destination,
            unsigned flags)
{
    if (flags & InputMask)
        return ResultNotImplemented;
    try {
        if (!archive)
            return ResultReadError;
        // Converted before destination is tested, so a failed conversion is reported ahead of a
        // null destination.
        const std::u16string wideArchive = AnsiToWide(archive);
        if (flags & OutputMemory) {
            if (!destination)
                return ResultMemoryError;
            return GetFileWide(hook, wideArchive, entryPosition, destination, nullptr, flags);
        }
        if (!destination)
            return ResultWriteError;
        // Here destination is 8-bit text and is converted like the archive name.
        const std::u16string folder = AnsiToWide(static_cast<const char*>(destination));
        return GetFileWide(hook, wideArchive, entryPosition, destination, &folder, flags);
    } catch (...) {
        return ResultNoMemory;
    }
}

} // namespace lumo::archive
