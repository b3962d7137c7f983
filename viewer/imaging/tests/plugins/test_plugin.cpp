// A configurable plug-in for the host's tests. Built several times with different definitions:
//  TP_NAME     name written to the call log
//  TP_WIDE     exports the wide entry points
//  TP_NARROW   exports the 8-bit entry points
//  TP_TYPE     type code answered for info number 0
//  TP_FILTER   file-name filter (info number 2)
//  TP_MODE     0 works; 1 refuses every file; 2 throws from IsSupported; 3 throws from the picture
//              and archive calls; 4 says yes, then fails; 5 (archive) refuses memory output
// Files it reads:
//  "TDIB" u32 infoSize, u32 bitsSize, info block, pixel block: handed back as the bitmap pair as is,
//         so a test controls every byte (and every lie) of what the host receives.
//  "TARC" u32 count, then per member: u8 name length, name (UTF-8), u64 size to list, u32 data
//         length, data.
// Every call is appended to the file named by $LUMO_TEST_PLUGIN_LOG, one line each. A picture made
// puts the file's path on the host's clipboard, as a plug-in may (the font sheet's names).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

namespace {

// Opens, appends and closes for every line, so that several modules can share one file in call
// order and each line can be read as soon as the call returns. Without the variable nothing is
// written.
void Log(const std::string& line)
{
    if (const char* path = std::getenv("LUMO_TEST_PLUGIN_LOG")) {
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s %s\n", TP_NAME, line.c_str());
            std::fclose(f);
        }
    }
}

// A file that cannot be opened gives an empty vector, which the callers' size checks then turn
// into a failure or an empty archive.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// Little-endian; a read reaching past the end gives 0. Bytes 08 01 00 00 make 8 + 256 = 264.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    if (at + 4 > b.size())
        return 0;
    // The top byte is widened to unsigned first: promoted to int, a value of 0x80 or more shifted
    // by 24 would not fit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// The listed size is stored apart from the data, so an archive can announce a size its member does
// not have.
struct Entry {
    std::string name;
    uint64_t listed = 0;
    std::vector<uint8_t> data;
};

// Stops at the first member that does not fit and returns those read before it, so a damaged
// archive gives a shorter list, not an error. A one-member archive with the name "pic.tdib" has
// its length byte at 8, the name from 9, the listed size at 17, the data length at 25 and the data
// from 29.
std::vector<Entry> ReadArchive(const std::vector<uint8_t>& b)
{
    std::vector<Entry> entries;
    if (b.size() < 8 || std::memcmp(b.data(), "TARC", 4) != 0)
        return entries;
    size_t at = 8;
    // The count is only an upper limit; the loop also ends when the bytes run out.
    for (uint32_t i = 0, count = U32(b, 4); i < count && at < b.size(); ++i) {
        Entry e;
        const size_t nameLength = b[at++];
        // The 12 bytes are the 8-byte listed size and the 4-byte data length, so one test covers
        // all fixed reads of this member.
        if (at + nameLength + 12 > b.size())
            break;
        e.name.assign(reinterpret_cast<const char*>(&b[at]), nameLength);
        at += nameLength;
        e.listed = U32(b, at) | uint64_t{U32(b, at + 4)} << 32;
        const uint32_t length = U32(b, at + 8);
        at += 12;
        // The test above guarantees that the position is not past the end, so the subtraction
        // cannot wrap.
        if (length > b.size() - at)
            break;
        e.data.assign(b.begin() + at, b.begin() + at + length);
        at += length;
        entries.push_back(std::move(e));
    }
    return entries;
}

// The type code chooses the signature: "00IN" takes pictures, "00AM" archives, and another code
// takes both. The caller must supply at least four readable bytes.
bool Accepts(const uint8_t* head)
{
    const std::string type = TP_TYPE;
    if (type == "00IN")
        return std::memcmp(head, "TDIB", 4) == 0;
    if (type == "00AM")
        return std::memcmp(head, "TARC", 4) == 0;
    return std::memcmp(head, "TDIB", 4) == 0 || std::memcmp(head, "TARC", 4) == 0;
}

// Answers from the content of the head alone; the name is only logged. A handle in place of a
// buffer is refused before anything is read through the pointer.
int IsSupportedImpl(const std::string& form, const std::string& name, void* head)
{
    if (LUMO_HEAD_IS_HANDLE(head)) {
        Log("IsSupported" + form + " handle");
        return 0;
    }
    // How many of the 2176 head bytes are not zero: a short file must come with a zero tail.
    const auto* bytes = static_cast<const uint8_t*>(head);
    int nonZero = 0;
    for (int i = 0; i < PLUGIN_HEAD_SIZE; ++i)
        nonZero += bytes[i] != 0;
    // Logged before the mode is looked at, so a plug-in that refuses or throws still leaves proof
    // of having been asked.
    Log("IsSupported" + form + " " + name + " nonzero=" + std::to_string(nonZero));
    if (TP_MODE == 1)
        return 0;
    if (TP_MODE == 2)
        throw std::runtime_error("probe");
    return Accepts(bytes) ? 1 : 0;
}

// Shared by both information exports. Returns 0 for an index without an entry and leaves the text
// untouched.
int InfoImpl(int index, std::string& text)
{
    if (index == 0)
        text = TP_TYPE;
    else if (index == 1)
        text = TP_NAME;
    else if (index == 2) {
        text = TP_FILTER; // "|" stands for ";", which the build would take for a list separator
        std::replace(text.begin(), text.end(), '|', ';');
    } else if (index == 3)
        text = "test files";
    else
        return 0;
    return 1;
}

// The failing modes act before the file is read but after the call is logged. The struct is filled
// only for a file with the right signature.
int PictureInfoImpl(const std::string& form, const std::string& path, PictureInfo* info)
{
    Log("GetPictureInfo" + form + " " + path);
    if (TP_MODE == 3)
        throw std::runtime_error("info");
    if (TP_MODE == 4)
        return ResultUnsupported;
    const std::vector<uint8_t> b = ReadAll(path);
    // Fewer than 12 bytes must be ruled out first, or the unsigned subtraction below would wrap.
    if (b.size() < 12 || std::memcmp(b.data(), "TDIB", 4) != 0)
        return ResultUnsupported;
    std::memset(info, 0, sizeof *info);
    // Fixed placement values, which a host test expects to find again in the picture's frame.
    info->left = 3;
    info->top = 4;
    BitmapInfoHeader h{};
    // Copies as much of the header as the file holds; fields beyond that stay 0.
    std::memcpy(&h, b.data() + 12, std::min(sizeof h, b.size() - 12));
    info->width = h.biWidth;
    // A negative height marks a bitmap stored top row first; the info reports the plain number of
    // rows.
    info->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    info->colorDepth = static_cast<int16_t>(h.biBitCount);
    return ResultOk;
}

// Copies the bytes into a movable block that the receiver has to free. A size of 0 still allocates
// one byte, so an empty block is a valid handle and can be told from a failed allocation.
HLOCAL Block(const uint8_t* bytes, size_t size)
{
    HLOCAL handle = LocalAlloc(LMEM_MOVEABLE, size ? size : 1);
    if (handle && size) {
        // A movable block has to be locked to get a pointer to its memory.
        std::memcpy(LocalLock(handle), bytes, size);
        LocalUnlock(handle);
    }
    return handle;
}

// Checks only that both blocks lie inside the file. What they contain is passed on unread, false
// headers included, because judging it is the host's job.
int PictureImpl(const std::string& form, const std::string& path, HLOCAL* info, HLOCAL* bits)
{
    Log("GetPicture" + form + " " + path);
    if (TP_MODE == 3)
        throw std::runtime_error("picture");
    const std::vector<uint8_t> b = ReadAll(path);
    const uint32_t infoSize = U32(b, 4), bitsSize = U32(b, 8);
    // The order matters: each test keeps the subtraction in the next from wrapping. With an
    // infoSize of 40 and a bitsSize of 16, the info block is bytes 12 to 51, the pixels start at
    // 52 and the file needs 68 bytes.
    if (b.size() < 12 || infoSize > b.size() - 12 || bitsSize > b.size() - 12 - infoSize)
        return ResultReadError;
    *info = Block(b.data() + 12, infoSize);
    *bits = Block(b.data() + 12 + infoSize, bitsSize);
    lumo::HostSetClipboardText(lumo::WidePath(path));
    return ResultOk;
}

// Builds the listing as one block of fixed-size records, wide or 8-bit. An unreadable or foreign
// file gives a listing without members and still ResultOk.
int ArchiveInfoImpl(bool wide, const std::string& path, HLOCAL* list)
{
    Log(std::string("GetArchiveInfo") + (wide ? "W " : " ") + path);
    if (TP_MODE == 3)
        throw std::runtime_error("archive");
    if (TP_MODE == 4)
        return ResultUnsupported;
    const std::vector<Entry> entries = ReadArchive(ReadAll(path));
    const size_t size = wide ? sizeof(ArchiveEntryInfoW) : sizeof(ArchiveEntryInfo);
    // One record more than there are members, in zero-filled memory: the last one stays all zero
    // and marks the end. Two members make three records.
    HLOCAL handle = LocalAlloc(LHND, size * (entries.size() + 1));
    auto* p = static_cast<uint8_t*>(LocalLock(handle));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (wide) {
            ArchiveEntryInfoW e{};
            std::strcpy(e.method, "store");
            // The member's index serves as its position, and it is the number FileImpl later takes
            // to find the same member.
            e.position = i;
            e.originalSize = e.compressedSize = entries[i].listed;
            lumo::AnsiToWide(entries[i].name, e.fileName, ARCHIVE_NAME_CHARS);
            // Each record is built as a local and copied to its offset, so nothing is written
            // through a cast pointer into the raw block.
            std::memcpy(p + i * size, &e, size);
        } else {
            ArchiveEntryInfo e{};
            std::strcpy(e.method, "store");
            e.position = i;
            e.originalSize = e.compressedSize = entries[i].listed;
            lumo::CopyToBuffer(entries[i].name, e.fileName, ARCHIVE_NAME_CHARS);
            std::memcpy(p + i * size, &e, size);
        }
    }
    LocalUnlock(handle);
    *list = handle;
    return ResultOk;
}

// Reads the archive afresh on every call, so no state links a listing to a later extraction. The
// destination's meaning depends on the flags: a pointer to a handle for memory output, otherwise a
// folder path.
int FileImpl(const std::string& form, const std::string& path, intptr_t position, void* destination,
             unsigned flags, bool wide)
{
    const bool memory = (flags & OutputMask) == OutputMemory;
    Log("GetFile" + form + (memory ? " memory " : " folder ") + std::to_string(position));
    if (TP_MODE == 3)
        throw std::runtime_error("file");
    const std::vector<Entry> entries = ReadArchive(ReadAll(path));
    // The negative case is tested first, since the cast would turn it into a huge index.
    if (position < 0 || static_cast<size_t>(position) >= entries.size())
        return ResultNotImplemented;
    const Entry& e = entries[position];
    if (memory) {
        // Only memory output is refused in this mode; writing to a folder still works.
        if (TP_MODE == 5)
            return ResultNoMemory;
        *static_cast<HLOCAL*>(destination) = Block(e.data.data(), e.data.size());
        return ResultOk;
    }
    // The entry point decides the encoding of the folder's path, UTF-16 from the wide export and
    // 8-bit from the other.
    const std::string folder = wide ? lumo::NativePath(static_cast<const char16_t*>(destination))
                                    : std::string(static_cast<const char*>(destination));
    const std::string target = folder + "/" + e.name;
    // The "x" makes opening fail when the target already exists, so an existing file is reported
    // as a write error and not overwritten.
    FILE* f = std::fopen(target.c_str(), "wbx");
    if (!f)
        return ResultWriteError;
    std::fwrite(e.data.data(), 1, e.data.size(), f);
    std::fclose(f);
    return ResultOk;
}

// Used by the wide exports alone, so a build with only the 8-bit ones would otherwise warn about
// it.
[[maybe_unused]] std::string Narrow(const char16_t* wide)
{
    return lumo::NativePath(wide);
}

} // namespace

#if TP_WIDE
SPH_EXPORT int GetPluginInfoW(int index, char16_t* text, int capacity)
{
    std::string t;
    // A capacity of 0 or less is refused here because the cast below would make a negative one
    // enormous.
    if (!InfoImpl(index, t) || capacity <= 0)
        return 0;
    return static_cast<int>(lumo::CopyToBuffer(lumo::AnsiToWide(t), text, static_cast<size_t>(capacity)));
}
// Exceptions are not caught in the exports, so the throwing modes reach the host, which has to
// cope with them.
SPH_EXPORT int IsSupportedW(const char16_t* name, void* head)
{
    return IsSupportedImpl("W", Narrow(name), head);
}
// The unnamed position and flags are ignored: the source is always read as a file path.
SPH_EXPORT int GetPictureInfoW(const char16_t* source, intptr_t, unsigned, PictureInfo* info)
{
    return PictureInfoImpl("W", Narrow(source), info);
}
SPH_EXPORT int GetPictureW(const char16_t* source, intptr_t, unsigned, HLOCAL* info, HLOCAL* bits,
                           ProgressCallback, intptr_t)
{
    return PictureImpl("W", Narrow(source), info, bits);
}
SPH_EXPORT int GetArchiveInfoW(const char16_t* archive, intptr_t, unsigned, HLOCAL* list)
{
    return ArchiveInfoImpl(true, Narrow(archive), list);
}
// The final argument tells FileImpl that a folder destination is UTF-16 text.
SPH_EXPORT int GetFileW(const char16_t* archive, intptr_t position, void* destination, unsigned flags,
                        ProgressCallback, intptr_t)
{
    return FileImpl("W", Narrow(archive), position, destination, flags, true);
}
#endif

#if TP_NARROW
// The 8-bit exports run the same code as the wide ones but hand paths on unconverted, so the log
// shows the exact bytes the host passed.
SPH_EXPORT int GetPluginInfo(int index, char* text, int capacity)
{
    std::string t;
    if (!InfoImpl(index, t) || capacity <= 0)
        return 0;
    return static_cast<int>(lumo::CopyToBuffer(t, text, static_cast<size_t>(capacity)));
}
SPH_EXPORT int IsSupported(const char* name, void* head)
{
    // The letter "A" appears only in the log, to tell this form from the wide one; the export
    // itself has no suffix.
    return IsSupportedImpl("A", name, head);
}
SPH_EXPORT int GetPictureInfo(const char* source, intptr_t, unsigned, PictureInfo* info)
{
    return PictureInfoImpl("A", source, info);
}
SPH_EXPORT int GetPicture(const char* source, intptr_t, unsigned, HLOCAL* info, HLOCAL* bits,
                          ProgressCallback, intptr_t)
{
    return PictureImpl("A", source, info, bits);
}
// Logged without a letter, as "GetArchiveInfo" and the path, unlike the other 8-bit calls.
SPH_EXPORT int GetArchiveInfo(const char* archive, intptr_t, unsigned, HLOCAL* list)
{
    return ArchiveInfoImpl(false, archive, list);
}
SPH_EXPORT int GetFile(const char* archive, intptr_t position, void* destination, unsigned flags,
                       ProgressCallback, intptr_t)
{
    return FileImpl("A", archive, position, destination, flags, false);
}
#endif
