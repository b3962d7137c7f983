/*
 * Shows one picture out of an archive, reached either through a plug-in that lists and extracts
 * members or through minizip for ZIP files. Both routes count the members into state.LastSubIndex,
 * bring state.SubIndex into range, extract the chosen member to the temporary folder and hand it
 * to DecodePicture one nesting level deeper. What the decode learns goes back into the caller's
 * state and record, and record.width is set to kPictureUnsupported when a listed archive yields no
 * picture. The plug-in route walks on past members that fail; the ZIP route tries just the one
 * asked for.
 */
#include "viewer/imaging/archive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "plugin_api/local_block.h"
#include "viewer/imaging/loader.h"

namespace lumo {
namespace {

constexpr uint64_t kMebibyte = 1048576;
// Longest member name the ZIP reader takes, in bytes.
constexpr size_t kZipNameBytes = 260;

// One entry of a plug-in's listing, in both text forms.
struct Member {
    // Passed back to the plug-in's GetFileW or GetFile to say which member is wanted.
    uint64_t position = 0;
    uint64_t originalSize = 0;
    bool wide = false; // listed by GetArchiveInfoW
    std::u16string wideName;
    // Gives the temporary file its name, and decides whether the plug-in may write into the folder
    // itself.
    std::string name8;
};

// Copies the record out with memcpy, so the plug-in's block need not be aligned for the struct.
// The name ends at the first zero or, if there is none, at ARCHIVE_NAME_CHARS, so an unterminated
// name cannot run into the next field. The other text form is converted from the listed one.
Member ReadMember(const uint8_t* record, bool wide)
{
    Member m;
    m.wide = wide;
    if (wide) {
        ArchiveEntryInfoW e;
        std::memcpy(&e, record, sizeof e);
        m.position = e.position;
        m.originalSize = e.originalSize;
        const char16_t* end = std::find(e.fileName, e.fileName + ARCHIVE_NAME_CHARS, u'\0');
        m.wideName.assign(e.fileName, static_cast<size_t>(end - e.fileName));
        m.name8 = WideToAnsi(m.wideName);
    } else {
        ArchiveEntryInfo e;
        std::memcpy(&e, record, sizeof e);
        m.position = e.position;
        m.originalSize = e.originalSize;
        const char* end = std::find(e.fileName, e.fileName + ARCHIVE_NAME_CHARS, '\0');
        m.name8.assign(e.fileName, static_cast<size_t>(end - e.fileName));
        m.wideName = AnsiToWide(m.name8);
    }
    return m;
}

// Where a stepped-to index lands: past the end it wraps with LoopInArc, else stays at that end.
int WrapArchiveIndex(int h, int n, bool loop)
{
    // With five members, 5 becomes 0 when looping and 4 otherwise, while -1 becomes 4 or 0. There
    // must be at least one member; both callers return early on an empty archive.
    if (h >= n)
        return loop ? 0 : n - 1;
    if (h <= -1)
        return loop ? n - 1 : 0;
    return h;
}

// Uses lstat, so a symbolic link does not pass even when it points to a regular file.
bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Decodes an extracted member like any file, with a sub-index and a last index of its own; what it
// tells about the picture becomes the archive's record. An earlier member's failure must not
// count against this one, so the member gets a fresh record.
std::optional<Bitmap> DecodeMember(const Imaging& imaging, const std::string& temp8,
                                   const std::string& plainName, PictureState& state, PictureRecord& record,
                                   const ViewerSettings& settings, int nesting)
{
    // The level rises by one for each archive inside another, and the chain ends here before
    // anything more is decoded.
    if (nesting + 1 > kMaxArchiveNesting)
        return std::nullopt;
    PictureState inner;
    PictureRecord innerRecord;
    const std::u16string wideTemp = WidePath(temp8);
    // The format hint comes from the member's own name rather than from the path of the temporary
    // file.
    const std::string extension = WideToAnsi(PathExtension(WidePath(plainName)));
    std::optional<Bitmap> bitmap =
        DecodePicture(imaging, wideTemp, temp8, extension, inner, innerRecord, settings, +1, nesting + 1);
    // The frame data and file bytes move to the caller even when the decode failed; the record is
    // replaced on success alone, so a failed member leaves it as it was.
    state.HasAlpha = inner.HasAlpha;
    state.Frame = inner.Frame;
    state.FileBytes = std::move(inner.FileBytes);
    state.Frames = std::move(inner.Frames);
    state.FramesOn = std::move(inner.FramesOn);
    state.FramesFormat = inner.FramesFormat;
    if (bitmap)
        record = innerRecord;
    return bitmap;
}

// Tries the member in memory first, then through a file the plug-in writes itself. The second
// route also runs when the first delivered bytes that could not be written or decoded.
std::optional<Bitmap> ExtractPluginMember(const Imaging& imaging, PictureRecord& record,
                                          const std::u16string& wideArchive, const std::string& archive8,
                                          PictureState& state, const PluginModule& module,
                                          const Member& member, const ViewerSettings& settings, int nesting)
{
    if (member.originalSize == 0 || !imaging.tempFolder)
        return std::nullopt;
    const std::string plain = PlainMemberName(member.name8);
    const std::string temp8 = imaging.tempFolder->FileFor(plain);
    // A leftover of the same name must go, or it could pass for this member's data.
    unlink(temp8.c_str());

    auto getFileW = module.Find<GetFileWFn>("GetFileW");
    auto getFileA = getFileW ? nullptr : module.Find<GetFileFn>("GetFile");
    // Listing and extraction must use the same text form: GetFileW goes with a wide listing,
    // GetFile with an 8-bit one. A mixed pair is refused.
    if ((getFileW && !member.wide) || (!getFileW && (!getFileA || member.wide)))
        return std::nullopt;
    state.FileBytes.reset();

    const auto position = static_cast<intptr_t>(member.position);
    // One call serves both routes: for OutputMemory the destination is the address of a handle,
    // for OutputFolder it is the folder's path.
    auto getFile = [&](void* destination, unsigned flags) {
        return getFileW ? module.Call(getFileW, wideArchive.c_str(), position, destination, flags,
                                      &ContinueProgress, intptr_t{0})
                        : module.Call(getFileA, archive8.c_str(), position, destination, flags,
                                      &ContinueProgress, intptr_t{0});
    };

    HLOCAL handle = nullptr;
    if (getFile(&handle, OutputMemory) == ResultOk) {
        bool written = false;
        {
            // The inner scope ends the block's use before decoding starts.
            LocalBlock block(handle);
            const uint8_t* bytes = block.Lock();
            // The record's size says how much to take, but never more than the block holds.
            const size_t count = std::min<uint64_t>(member.originalSize & 0xFFFFFFFFu, block.size());
            // If the listing says 5000 bytes and the block holds 4096, 4096 are written. A failed
            // lock or a count of zero leaves the folder route to try.
            written = bytes && count > 0 && WriteTempFile(temp8, bytes, count);
        }
        if (written) {
            std::optional<Bitmap> bitmap =
                DecodeMember(imaging, temp8, plain, state, record, settings, nesting);
            if (!settings.Debug)
                unlink(temp8.c_str());
            if (bitmap)
                return bitmap;
        }
    }

    // The plug-in names the file itself in the folder route, so that route is only safe for a
    // member whose name is already a plain file name.
    if (plain != member.name8)
        return std::nullopt;
    unlink(temp8.c_str()); // a kept (Debug) copy would make the plug-in refuse to write
    const std::string folder8 = imaging.tempFolder->path();
    const std::u16string wideFolder = imaging.tempFolder->widePath();
    // The pointer leads into the local strings above, which must outlive the call.
    void* destination = getFileW ? static_cast<void*>(const_cast<char16_t*>(wideFolder.c_str()))
                                 : static_cast<void*>(const_cast<char*>(folder8.c_str()));
    // The plug-in's success code is not enough: a regular file must stand under exactly the
    // expected name.
    if (getFile(destination, OutputFolder) != ResultOk || !IsRegularFile(temp8))
        return std::nullopt;
    std::optional<Bitmap> bitmap = DecodeMember(imaging, temp8, plain, state, record, settings, nesting);
    if (!settings.Debug)
        unlink(temp8.c_str());
    return bitmap;
}

// Closes the archive on every way out of BrowseZip; unique_ptr does not call it for a null handle.
struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// The current entry's name (at most kZipNameBytes) and uncompressed size.
bool CurrentZipEntry(unzFile zip, std::string& name, uint64_t& size)
{
    unz_file_info64 info{};
    // One zeroed byte more than minizip is told about: it writes no terminator when a name fills
    // the buffer, so a name of 260 bytes or more is cut to 260 and still ends properly.
    char buffer[kZipNameBytes + 1] = {};
    if (unzGetCurrentFileInfo64(zip, &info, buffer, kZipNameBytes, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name = buffer;
    size = info.uncompressed_size;
    return true;
}

// Both passes of BrowseZip must use this same test, or the index would point at a different entry
// than the count allowed for.
bool IsZipFileEntry(const std::string& name)
{
    return name.size() < 3 || name.back() != '/';
}

// Reads whichever entry is current in `zip`, so the caller must have stepped to the wanted one,
// and `size` must belong to it.
std::optional<Bitmap> ExtractZipMember(const Imaging& imaging, PictureRecord& record, unzFile zip,
                                       uint64_t size, const std::string& baseName, PictureState& state,
                                       const ViewerSettings& settings, int nesting)
{
    state.FileBytes.reset();
    // Checked before the allocation, because the size comes from the archive's own directory.
    if (!imaging.tempFolder || size > kMaxFileBytes)
        return std::nullopt;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size + 1]);
    if (!buffer || unzOpenCurrentFile(zip) != UNZ_OK)
        return std::nullopt;
    const int read = unzReadCurrentFile(zip, buffer.get(), static_cast<unsigned>(size));
    unzCloseCurrentFile(zip);
    // minizip returns the number of bytes read, or a negative value on error; the count read, not
    // the listed size, is what gets written.
    if (read < 0)
        return std::nullopt;
    const std::string plain = PlainMemberName(baseName);
    const std::string temp8 = imaging.tempFolder->FileFor(plain);
    if (!WriteTempFile(temp8, buffer.get(), static_cast<size_t>(read)))
        return std::nullopt;
    // Frees the extracted bytes before the decode, which works from the temporary file.
    buffer.reset();
    std::optional<Bitmap> bitmap = DecodeMember(imaging, temp8, plain, state, record, settings, nesting);
    unlink(temp8.c_str());
    return bitmap;
}

} // namespace

// Starts at state.SubIndex and steps by `direction` until a member decodes. On success SubIndex is
// the member shown; after a failed search it stays at the wrapped starting index.
std::optional<Bitmap> BrowsePluginArchive(const Imaging& imaging, PictureRecord& record,
                                          std::u16string_view widePath, const std::string& path8,
                                          PictureState& state, size_t moduleIndex,
                                          const ViewerSettings& settings, int direction, int nesting)
{
    const PluginModule& module = imaging.plugins[moduleIndex];
    const std::u16string wide(widePath);
    HLOCAL list = nullptr;
    std::optional<int> result;
    bool wideList = false;
    // The wide listing is preferred, and if it fails the 8-bit one is not asked. wideList later
    // fixes both the record size and the text form used for extraction.
    if (auto infoW = module.Find<GetArchiveInfoWFn>("GetArchiveInfoW")) {
        result = module.Call(infoW, wide.c_str(), intptr_t{0}, unsigned{InputFile}, &list);
        wideList = true;
    } else if (auto infoA = module.Find<GetArchiveInfoFn>("GetArchiveInfo")) {
        result = module.Call(infoA, path8.c_str(), intptr_t{0}, unsigned{InputFile}, &list);
    }
    // An empty result, as when the plug-in exports neither function, also compares unequal to
    // ResultOk.
    if (result != ResultOk || !list) {
        record.width = kPictureUnsupported;
        return std::nullopt;
    }
    LocalBlock block(list);
    const uint8_t* entries = block.Lock();
    const size_t entrySize = wideList ? sizeof(ArchiveEntryInfoW) : sizeof(ArchiveEntryInfo);
    // Records up to the terminator, and never past the end of the block.
    int n = 0;
    if (entries) {
        // Rounds down, so an incomplete record at the end of the block is never read.
        const size_t whole = block.size() / entrySize;
        while (static_cast<size_t>(n) < whole && n < INT32_MAX && entries[n * entrySize] != 0)
            ++n;
    }
    // Set before the empty check, so an archive without members leaves -1 here.
    state.LastSubIndex = n - 1;
    if (n == 0) {
        record.width = kPictureUnsupported;
        return std::nullopt;
    }

    const int h = WrapArchiveIndex(state.SubIndex, n, settings.LoopInArc);
    state.SubIndex = h;
    const int d = direction < 0 ? -1 : 1;
    // Computed in 64 bits, since a setting of 2048 would already overflow an int. The default of
    // 20 gives 20971520 bytes.
    const int64_t limit = int64_t{settings.MaxSizeInArchive} * static_cast<int64_t>(kMebibyte);
    // The stop rules below miss in a two-member archive (h - d is only ever reached through the
    // wrap), so no member is tried more than once per search.
    for (int i = h, tries = 0; tries < n; ++tries) {
        // A search that starts at one end does not wrap past the other.
        if ((h == 0 && i == n) || (h == n - 1 && i == -1))
            break;
        // With four members, starting at 2 and going forward, the search tries 2, 3 and 0, then
        // stops before 1. Starting at 0 it tries 0 to 3 and ends instead of wrapping.
        if (i == n)
            i = 0;
        else if (i == -1)
            i = n - 1;
        const Member member = ReadMember(entries + static_cast<size_t>(i) * entrySize, wideList);
        // Members without an extension are passed over without asking the plug-in to extract them.
        const bool hasExtension = PathFindExtension(member.wideName) < member.wideName.size();
        if (!member.wideName.empty() && hasExtension) {
            if (settings.MaxSizeInArchive != 0 && static_cast<int64_t>(member.originalSize) > limit) {
                // Lasts only if the search finds nothing, because a later member that decodes
                // replaces the whole record.
                record.height = kPictureTooLarge;
            } else {
                std::optional<Bitmap> bitmap = ExtractPluginMember(imaging, record, wide, path8, state,
                                                                   module, member, settings, nesting);
                // Set even when the decode failed, so after a fruitless search it names the last
                // member tried.
                state.MemberName = member.wideName;
                if (bitmap) {
                    state.SubIndex = i;
                    return bitmap;
                }
            }
        }
        if (n == 1)
            break;
        i += d;
        // Every other member has been tried; the one the step started from is not tried again.
        if (i == h - d)
            break;
    }
    record.width = kPictureUnsupported;
    return std::nullopt;
}

// Walks the directory twice, first to count the file entries and then to stop at the wanted one. A
// member that fails is not skipped, so the direction plays no part.
std::optional<Bitmap> BrowseZip(const Imaging& imaging, PictureRecord& record, const std::string& path8,
                                PictureState& state, const ViewerSettings& settings, int /*direction*/,
                                int nesting)
{
    ZipHandle zip(unzOpen64(path8.c_str()));
    // A file minizip cannot open leaves record and state untouched, unlike the failures below.
    if (!zip)
        return std::nullopt;
    std::string name;
    uint64_t size = 0;
    int files = 0;
    for (int r = unzGoToFirstFile(zip.get()); r == UNZ_OK; r = unzGoToNextFile(zip.get())) {
        if (CurrentZipEntry(zip.get(), name, size) && IsZipFileEntry(name))
            ++files;
    }
    state.LastSubIndex = files - 1;
    if (files == 0) {
        record.width = kPictureUnsupported;
        return std::nullopt;
    }
    state.SubIndex = WrapArchiveIndex(state.SubIndex, files, settings.LoopInArc);

    int count = 0;
    bool found = false;
    for (int r = unzGoToFirstFile(zip.get()); r == UNZ_OK; r = unzGoToNextFile(zip.get())) {
        if (!CurrentZipEntry(zip.get(), name, size) || !IsZipFileEntry(name))
            continue;
        // Folder entries do not advance the count: in "pics/", "pics/1.png", "pics/2.png", index 1
        // is "pics/2.png". Breaking here keeps that entry current for ExtractZipMember, with
        // `name` and `size` still its own.
        if (count++ == state.SubIndex) {
            found = true;
            break;
        }
    }
    std::optional<Bitmap> bitmap;
    if (found) {
        // Drops the folders inside the archive, so "pics/2.png" is extracted and reported as
        // "2.png".
        const size_t slash = name.rfind('/');
        const std::string baseName = slash == std::string::npos ? name : name.substr(slash + 1);
        bitmap = ExtractZipMember(imaging, record, zip.get(), size, baseName, state, settings, nesting);
        state.MemberName = AnsiToWide(baseName);
    }
    if (!bitmap)
        record.width = kPictureUnsupported;
    return bitmap;
}

} // namespace lumo
