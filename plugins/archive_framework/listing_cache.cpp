// The listing cache: the last sixteen listings a plug-in built, and the look-up of a whole
// listing or one record in them that every export goes through.
#include <unistd.h>

#include <array>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "platform/unique_fd.h"
#include "plugins/archive_framework/framework_internal.h"

namespace lumo::archive {
namespace {

constexpr size_t kCacheSlots = 16;

class ListingCache {
  public:
    ~ListingCache() { Clear(); }

    // Runs `use` on the newest listing whose key matches, under the lock; false on a miss. An
    // exact key wins over one that differs only in letter case, since on this system such
    // names are different files.
    template <typename Use> bool Lookup(std::u16string_view key, Use&& use, int& result)
    {
        std::lock_guard lock(mutex_);
        for (int pass = 0; pass < 2; ++pass) {
            size_t slot = next_;
            for (size_t visited = 0; visited < kCacheSlots; ++visited) {
                slot = (slot + kCacheSlots - 1) % kCacheSlots;
                Slot& s = slots_[slot];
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

    template <typename Use> int Insert(std::u16string_view key, LocalBlock listing, Use&& use)
    {
        std::lock_guard lock(mutex_);
        Slot& s = slots_[next_];
        s.listing = std::move(listing);
        s.key.assign(key);
        next_ = (next_ + 1) % kCacheSlots;
        return use(s.listing);
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        for (Slot& s : slots_) {
            s.listing.Reset();
            s.key.clear();
        }
        next_ = 0;
    }

  private:
    struct Slot {
        LocalBlock listing;
        std::u16string key;
    };
    std::mutex mutex_;
    std::array<Slot, kCacheSlots> slots_;
    size_t next_ = 0;
};

// One per loaded plug-in; its destructor runs when the plug-in is unloaded and frees every listing.
ListingCache g_cache;

// What GetListing does with a listing once it has one, cached or new: hands the caller a copy of
// the whole listing, or fills the one record the caller asked for by name or position.
int UseListing(const LocalBlock& listing, HLOCAL* copyTo, ArchiveEntryInfoW* request, bool fromCache)
{
    if (copyTo) {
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
    const std::u16string_view wanted = FieldView(request->fileName);
    const ArchiveEntryInfoW* found = nullptr;
    if (!wanted.empty()) {
        for (size_t i = 0; i < count && !found; ++i)
            if (FieldView(records[i].fileName) == wanted)
                found = &records[i];
        for (size_t i = 0; i < count && !found; ++i)
            if (EqualsNoCase(FieldView(records[i].fileName), wanted))
                found = &records[i];
    } else {
        for (size_t i = 0; i < count && !found; ++i)
            if (records[i].position == request->position)
                found = &records[i];
    }
    if (!found)
        return fromCache ? ResultUnsupported : ResultNotImplemented;
    std::memcpy(static_cast<void*>(request), found, sizeof *request);
    return ResultOk;
}

} // namespace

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
        if (start < 0 || lseek(file.get(), start, SEEK_SET) != start)
            return ResultReadError;
        uint8_t head[8];
        const ssize_t got = ReadFully(file.get(), head, sizeof head);
        if (got < 0)
            return ResultReadError;
        file.Close();
        if (got < static_cast<ssize_t>(sizeof head) || !hook.checkSignature(head))
            return ResultUnsupported;
    }

    LocalBlock listing;
    result = hook.buildListing(archive, listing);
    if (result != ResultOk)
        return result;
    if (!listing)
        return ResultNoMemory;
    return g_cache.Insert(archive, std::move(listing),
                          [&](const LocalBlock& l) { return UseListing(l, copyTo, request, false); });
}

void ClearListingCache()
{
    g_cache.Clear();
}

} // namespace lumo::archive
