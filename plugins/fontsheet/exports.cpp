// The ten exports of an image plug-in. Every call reads its settings afresh and keeps nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"
#include "plugins/fontsheet/font_file.h"
#include "plugins/fontsheet/settings.h"
#include "plugins/fontsheet/sheet.h"

namespace {

using lumo::fontsheet::Probe;

// Bytes the probe reads from a file before it can tell: the sfnt version or collection header.
constexpr size_t kProbeBytes = 12;

// Tells a host which fonts are supported and renders them as 24-bit pictures. The exports bring
// wide and narrow arguments into one form and run a shared body inside Guard, which turns
// exceptions into return codes. A picture call loads the font bytes, probes them, reads the
// settings, loads a specimen, draws into two locked memory blocks and hands those to the caller;
// any earlier exit releases them. This empty function only lends its address, from which the
// settings path is worked out.
void ModuleAnchor() {}

// fontsheet.ini beside this module; the probe also accepts it in the folder when the module has
// another name.
std::string SettingsPath(bool probe)
{
    return lumo::fontsheet::SettingsPath(reinterpret_cast<const void*>(&ModuleAnchor), probe);
}

// Goes through the probe's wider settings lookup, while the other readers pass false and take the
// plain path.
bool ProbeTtcFlag()
{
    return lumo::fontsheet::ReadProcTtc(SettingsPath(true));
}

// Owns one descriptor and closes it on every way out of a scope. Copying is deleted because a
// second owner would close the same number again, perhaps after the system had reused it.
class FileDescriptor {
  public:
    // Accepts the negative result of a failed open; callers test get() and the destructor skips
    // it.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads up to `count` bytes; -1 when the first read fails.
long ReadUpTo(int fd, uint8_t* out, size_t count)
{
    size_t done = 0;
    // read may deliver less than was asked for, so the loop goes on until the buffer is full or
    // the file ends.
    while (done < count) {
        const ssize_t n = read(fd, out + done, count - done);
        // A signal arriving before any data was transferred is no failure; the same read is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // An error after some bytes looks like a short read, so callers must compare the count
        // with what they need.
        if (n < 0)
            return done ? static_cast<long>(done) : -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

// Setting bit 0x20 folds ASCII case: 'T' is 0x54 and becomes 0x74, 't'. The size test must stay
// first, as the four bytes are read unchecked.
bool IsCollection(std::span<const uint8_t> head)
{
    return head.size() >= 4 && (head[0] | 0x20) == 't' && (head[1] | 0x20) == 't' &&
           (head[2] | 0x20) == 'c' && (head[3] | 0x20) == 'f';
}

// The head of a file as the probe sees it: 12 bytes, and for a collection whatever more of the
// usual head size it takes to reach the first face.
struct Head {
    // Starts zeroed, so the probe may be given more than `size` bytes and still see defined
    // values.
    std::array<uint8_t, PLUGIN_HEAD_SIZE> bytes{};
    size_t size = 0;
};

// Reads from the descriptor's current position. The result is the count of the first read alone,
// at most 12, while head.size also includes the extra collection bytes.
long ReadHead(int fd, Head& head, bool procTtc)
{
    const long first = ReadUpTo(fd, head.bytes.data(), kProbeBytes);
    if (first < 0)
        return -1;
    head.size = static_cast<size_t>(first);
    // A full first read is required, since the second one is stored right behind byte 12.
    if (head.size == kProbeBytes && procTtc && IsCollection(head.bytes)) {
        // Failure here is tolerated: the head then keeps its 12 bytes and the probe decides on
        // those.
        const long more = ReadUpTo(fd, head.bytes.data() + kProbeBytes, head.bytes.size() - kProbeBytes);
        if (more > 0)
            head.size += static_cast<size_t>(more);
    }
    return first;
}

// The whole font of one call, in bytes of its own.
struct FontBytes {
    int code = ResultOk;
    std::vector<uint8_t> data;
};

// For memory input offsetOrSize is the byte count; for a file it is where the font starts, and
// everything from there to the end is loaded. A 1000-byte file with offset 100 gives 900 bytes.
FontBytes ObtainFontBytes(const std::u16string* path, const char* memory, intptr_t offsetOrSize,
                          unsigned flags)
{
    FontBytes result;
    // Only the low 32 bits count, read as unsigned, so offsets between 2 and 4 GiB stay positive.
    const uint32_t low = static_cast<uint32_t>(offsetOrSize);
    if (flags & InputMask) {
        if (!memory || low < kProbeBytes)
            return {ResultUnsupported, {}};
        // Copied because the loaders later take the vector over by move, whichever source it came
        // from.
        result.data.assign(reinterpret_cast<const uint8_t*>(memory),
                           reinterpret_cast<const uint8_t*>(memory) + low);
        return result;
    }
    if (!path)
        return {ResultReadError, {}};
    const FileDescriptor file(open(lumo::NativePath(*path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || fstat(file.get(), &st) != 0)
        return {ResultReadError, {}};
    // The sum is made in 64 bits, so an offset near 4 GiB cannot wrap. Passing this test also
    // guarantees that the size computed below is at least 12.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(low) + kProbeBytes)
        return {ResultUnsupported, {}};
    if (lseek(file.get(), static_cast<off_t>(low), SEEK_SET) != static_cast<off_t>(low))
        return {ResultReadError, {}};
    const size_t size = static_cast<size_t>(st.st_size - low);
    result.data.resize(size);
    // A file that shrinks after fstat ends up here as a short read and is reported as a read
    // error.
    if (ReadUpTo(file.get(), result.data.data(), size) != static_cast<long>(size))
        return {ResultReadError, {}};
    return result;
}

// Null and "" both give an empty string, so callers test the pointer itself to tell a missing
// path.
std::u16string WideName(const char* name)
{
    return name ? lumo::AnsiToWide(name) : std::u16string();
}

// The two blocks of the bitmap pair, released unless handed over.
class BitmapBlocks {
  public:
    // Copes with every stage Create can stop at, testing each handle and pointer separately.
    // Blocks are unlocked before they are freed.
    ~BitmapBlocks()
    {
        if (bitsPointer_)
            LocalUnlock(bits_);
        if (infoPointer_)
            LocalUnlock(info_);
        if (bits_)
            LocalFree(bits_);
        if (info_)
            LocalFree(info_);
    }
    // Allocates and locks the blocks of a width x height picture and writes the header.
    int Create(int width, int height)
    {
        // Bitmap rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16,
        // width 4 needs 12 and stays at 12.
        stride_ = (3 * static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
        info_ = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, sizeof(BitmapInfoHeader));
        // Zero-filling gives the row padding and any pixel left undrawn a defined value.
        bits_ = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, stride_ * static_cast<size_t>(height));
        // If only one allocation succeeded, its handle stays in the member and the destructor
        // frees it.
        if (!info_ || !bits_)
            return ResultNoMemory;
        infoPointer_ = LocalLock(info_);
        bitsPointer_ = LocalLock(bits_);
        if (!infoPointer_ || !bitsPointer_)
            return ResultMemoryError;
        BitmapInfoHeader header{};
        header.biSize = sizeof(BitmapInfoHeader);
        header.biWidth = width;
        // A positive height means bottom-up rows, which is the order Canvas writes them in.
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = 24;
        std::memcpy(infoPointer_, &header, sizeof header);
        return ResultOk;
    }
    uint8_t* pixels() const { return static_cast<uint8_t*>(bitsPointer_); }
    size_t stride() const { return stride_; }
    // Passes ownership to the caller, who receives unlocked handles. Call it only after Create
    // succeeded and drawing has ended, because pixels() is null afterwards.
    void HandOver(HLOCAL* info, HLOCAL* bits)
    {
        LocalUnlock(info_);
        LocalUnlock(bits_);
        infoPointer_ = bitsPointer_ = nullptr;
        *info = info_;
        *bits = bits_;
        // Cleared so that the destructor does not free what the caller now owns.
        info_ = bits_ = nullptr;
    }

  private:
    HLOCAL info_ = nullptr;
    HLOCAL bits_ = nullptr;
    void* infoPointer_ = nullptr;
    void* bitsPointer_ = nullptr;
    size_t stride_ = 0;
};

// Returns 0 and leaves *text alone for an index outside 0 to 3.
int PluginInfo(int index, std::u16string* text)
{
    if (index < 0 || index > 3)
        return 0;
    const bool collections = lumo::fontsheet::ReadProcTtc(SettingsPath(false));
    switch (index) {
    case 0:
        *text = PLUGIN_TYPE_IMAGE_W;
        break;
    case 1:
        *text = u"fontsheet by.Vemlo";
        break;
    case 2:
        *text = collections ? u"*.ttf;*.otf;*.ttc" : u"*.ttf;*.otf";
        break;
    default:
        *text = collections ? u"フォントファイル(ttf,otf,ttc)" : u"フォントファイル(ttf,otf)";
        break;
    }
    return 1;
}

// `head` is either a file descriptor carried in a pointer or the address of PLUGIN_HEAD_SIZE
// readable bytes; the macro tells them apart. The descriptor stays the caller's and is not closed,
// but its position moves.
int IsSupportedImpl(void* head)
{
    const bool procTtc = ProbeTtcFlag();
    if (LUMO_HEAD_IS_HANDLE(head)) {
        Head bytes;
        if (ReadHead(static_cast<int>(reinterpret_cast<uintptr_t>(head)), bytes, procTtc) < 0)
            return 0;
        // Bytes the file did not have count as zero.
        return Probe(std::span<const uint8_t>(bytes.bytes.data(), std::max(bytes.size, kProbeBytes)), procTtc)
                   ? 1
                   : 0;
    }
    return Probe(std::span<const uint8_t>(static_cast<const uint8_t*>(head), PLUGIN_HEAD_SIZE), procTtc) ? 1
                                                                                                         : 0;
}

// Answers from the font's head and the settings without loading the font, so a later picture call
// can still fail. The size reported is the configured one, not something measured.
int PictureInfoImpl(const std::u16string* path, const char* memory, intptr_t offsetOrSize, unsigned flags,
                    PictureInfo* info)
{
    const bool procTtc = ProbeTtcFlag();
    bool recognised;
    if (flags & InputMask) {
        const uint32_t size = static_cast<uint32_t>(offsetOrSize);
        if (!memory || size < kProbeBytes)
            return ResultUnsupported;
        // Memory input is probed over its full length, a file only over its head.
        recognised = Probe(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(memory), size), procTtc);
    } else {
        if (!path)
            return ResultReadError;
        const FileDescriptor file(open(lumo::NativePath(*path).c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0)
            return ResultReadError;
        const off_t offset = static_cast<off_t>(static_cast<uint32_t>(offsetOrSize));
        if (lseek(file.get(), offset, SEEK_SET) != offset)
            return ResultReadError;
        Head head;
        const long got = ReadHead(file.get(), head, procTtc);
        if (got < 0)
            return ResultReadError;
        // Seeking past the end of a file succeeds, so an offset beyond it shows up here as too few
        // bytes: unsupported, not a read error.
        if (static_cast<size_t>(got) < kProbeBytes)
            return ResultUnsupported;
        recognised = Probe(std::span<const uint8_t>(head.bytes.data(), head.size), procTtc);
    }
    if (!recognised)
        return ResultUnsupported;
    // Tested after recognition, so an unsupported font is reported as such even when no result
    // structure was passed.
    if (!info)
        return ResultMemoryError;
    const lumo::fontsheet::PictureSize size = lumo::fontsheet::ReadPictureSize(SettingsPath(false));
    *info = PictureInfo{};
    info->width = size.width;
    info->height = size.height;
    info->colorDepth = 24;
    info->textInfo = nullptr;
    return ResultOk;
}

// Errors are reported in a fixed order: reading, recognition, missing output handles, then loading
// and memory. The handles are written only on full success.
int PictureImpl(const std::u16string* path, const char* memory, intptr_t offsetOrSize, unsigned flags,
                HLOCAL* infoHandle, HLOCAL* bitsHandle, bool preview)
{
    FontBytes font = ObtainFontBytes(path, memory, offsetOrSize, flags);
    if (font.code != ResultOk)
        return font.code;
    // Must run before the loaders below, which move the bytes out of font.data.
    if (!Probe(font.data, ProbeTtcFlag()))
        return ResultUnsupported;
    if (!infoHandle || !bitsHandle)
        return ResultMemoryError;
    const std::string ini = SettingsPath(false);
    lumo::fontsheet::Specimen specimen;
    if (preview) {
        const lumo::fontsheet::PreviewSettings settings = lumo::fontsheet::ReadPreviewSettings(ini);
        if (const int code =
                lumo::fontsheet::LoadPreviewSpecimen(std::move(font.data), settings.procTtc, specimen);
            code != ResultOk)
            return code;
        // The preview size is taken as it stands; a size below 1 makes no canvas.
        if (settings.bmpWidth < 1 || settings.bmpHeight < 1)
            return ResultMemoryError;
        BitmapBlocks blocks;
        if (const int code = blocks.Create(settings.bmpWidth, settings.bmpHeight); code != ResultOk)
            return code;
        // The canvas only borrows the locked pixels, so `blocks` must outlive it and stay locked
        // until drawing is over.
        lumo::fontsheet::Canvas canvas(blocks.pixels(), settings.bmpWidth, settings.bmpHeight,
                                       blocks.stride());
        lumo::fontsheet::DrawPreview(specimen, settings, canvas);
        blocks.HandOver(infoHandle, bitsHandle);
        return ResultOk;
    }
    const lumo::fontsheet::SystemSettings system = lumo::fontsheet::ReadSystemSettings(ini);
    const lumo::fontsheet::SheetSettings settings = lumo::fontsheet::ReadSheetSettings(ini);
    if (const int code = lumo::fontsheet::LoadSheetSpecimen(std::move(font.data), system, settings, specimen);
        code != ResultOk)
        return code;
    BitmapBlocks blocks;
    if (const int code = blocks.Create(settings.bmpWidth, settings.bmpHeight); code != ResultOk)
        return code;
    lumo::fontsheet::Canvas canvas(blocks.pixels(), settings.bmpWidth, settings.bmpHeight, blocks.stride());
    lumo::fontsheet::DrawSheet(specimen, settings, canvas);
    // Only sheets reach the clipboard; previews have returned by now. It happens before the
    // hand-over, so if building the text throws, the blocks are still freed and the caller gets no
    // handles.
    if (system.copyFontName || system.copyVersion || system.copyCopyright)
        lumo::HostSetClipboardText(lumo::fontsheet::ClipboardText(system, specimen));
    blocks.HandOver(infoHandle, bitsHandle);
    return ResultOk;
}

// No exception leaves an export: running out of memory is reported as such, anything else as a
// failed picture.
template <typename Body> int Guard(Body body, int onException)
{
    // `onException` doubles as the kind of export: 0 marks those whose 0 means "no" or "nothing
    // written".
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // Such exports must not return an error code here, since the host could take it for a yes
        // or a length.
        return onException == 0 ? 0 : ResultNoMemory;
    } catch (...) {
        return onException;
    }
}

} // namespace

// Gives 0 for an unknown index, a null buffer or a capacity below 1; otherwise the result of the
// copy.
SPH_EXPORT int GetPluginInfoW(int infoIndex, char16_t* text, int textCapacity)
{
    return Guard(
        [&] {
            std::u16string value;
            if (!PluginInfo(infoIndex, &value) || !text || textCapacity <= 0)
                return 0;
            return static_cast<int>(lumo::CopyToBuffer(value, text, static_cast<size_t>(textCapacity)));
        },
        0);
}

// Builds the same wide text and converts it while writing to the buffer.
SPH_EXPORT int GetPluginInfo(int infoIndex, char* text, int textCapacity)
{
    return Guard(
        [&] {
            std::u16string value;
            if (!PluginInfo(infoIndex, &value) || !text || textCapacity <= 0)
                return 0;
            return static_cast<int>(lumo::WideToAnsi(value, text, static_cast<size_t>(textCapacity)));
        },
        0);
}

// The name is ignored; only the bytes decide.
SPH_EXPORT int IsSupportedW(const char16_t* /*fileName*/, void* head)
{
    return Guard([&] { return IsSupportedImpl(head); }, 0);
}

SPH_EXPORT int IsSupported(const char* /*fileName*/, void* head)
{
    return Guard([&] { return IsSupportedImpl(head); }, 0);
}

SPH_EXPORT int GetPictureInfoW(const char16_t* source, intptr_t offsetOrSize, unsigned int flags,
                               PictureInfo* info)
{
    return Guard(
        [&] {
            // With memory input `source` points at font bytes, not text, so it must not be read as
            // a terminated string.
            if (flags & InputMask)
                return PictureInfoImpl(nullptr, reinterpret_cast<const char*>(source), offsetOrSize, flags,
                                       info);
            const std::u16string path = source ? std::u16string(source) : std::u16string();
            // The null test is on `source`, so a missing path stays null and becomes a read error,
            // while an empty one is tried.
            return PictureInfoImpl(source ? &path : nullptr, nullptr, offsetOrSize, flags, info);
        },
        ResultMemoryError);
}

SPH_EXPORT int GetPictureInfo(const char* source, intptr_t offsetOrSize, unsigned int flags,
                              PictureInfo* info)
{
    return Guard(
        [&] {
            if (flags & InputMask)
                return PictureInfoImpl(nullptr, source, offsetOrSize, flags, info);
            const std::u16string path = WideName(source);
            return PictureInfoImpl(source ? &path : nullptr, nullptr, offsetOrSize, flags, info);
        },
        ResultMemoryError);
}

namespace {

// Shared by the four picture exports. Each passes its source as `wide` or `narrow` and null for
// the other.
int PictureEntry(const char16_t* wide, const char* narrow, intptr_t offsetOrSize, unsigned flags,
                 HLOCAL* infoHandle, HLOCAL* bitsHandle, bool preview)
{
    return Guard(
        [&] {
            if (flags & InputMask) {
                // For memory input both pointer types mean raw bytes, so the cast converts
                // nothing.
                const char* bytes = wide ? reinterpret_cast<const char*>(wide) : narrow;
                return PictureImpl(nullptr, bytes, offsetOrSize, flags, infoHandle, bitsHandle, preview);
            }
            const std::u16string path = wide ? std::u16string(wide) : WideName(narrow);
            return PictureImpl(wide || narrow ? &path : nullptr, nullptr, offsetOrSize, flags, infoHandle,
                               bitsHandle, preview);
        },
        ResultMemoryError);
}

} // namespace

// The progress arguments are accepted for the signature's sake; the callback is not called.
SPH_EXPORT int GetPictureW(const char16_t* source, intptr_t offsetOrSize, unsigned int flags,
                           HLOCAL* infoHandle, HLOCAL* bitsHandle, ProgressCallback /*progress*/,
                           intptr_t /*progressData*/)
{
    return PictureEntry(source, nullptr, offsetOrSize, flags, infoHandle, bitsHandle, false);
}

SPH_EXPORT int GetPicture(const char* source, intptr_t offsetOrSize, unsigned int flags, HLOCAL* infoHandle,
                          HLOCAL* bitsHandle, ProgressCallback /*progress*/, intptr_t /*progressData*/)
{
    return PictureEntry(nullptr, source, offsetOrSize, flags, infoHandle, bitsHandle, false);
}

// The last argument selects the preview settings and drawing in place of the full sheet.
SPH_EXPORT int GetPreviewW(const char16_t* source, intptr_t offsetOrSize, unsigned int flags,
                           HLOCAL* infoHandle, HLOCAL* bitsHandle, ProgressCallback /*progress*/,
                           intptr_t /*progressData*/)
{
    return PictureEntry(source, nullptr, offsetOrSize, flags, infoHandle, bitsHandle, true);
}

SPH_EXPORT int GetPreview(const char* source, intptr_t offsetOrSize, unsigned int flags, HLOCAL* infoHandle,
                          HLOCAL* bitsHandle, ProgressCallback /*progress*/, intptr_t /*progressData*/)
{
    return PictureEntry(nullptr, source, offsetOrSize, flags, infoHandle, bitsHandle, true);
}
