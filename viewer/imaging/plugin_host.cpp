/*
 * Finds plug-in modules in one or two folders, loads them and offers them a file until one of them
 * yields a picture. OfferToPlugins asks the modules in load order and hands those that say yes,
 * with their type, to a callback. ReadPluginPicture uses it to make a picture or note where the
 * offer stopped; ProbePlugins uses it to fill the viewer's bitmap, record and state, and can go on
 * from such a note. Modules are known by their index in the list, so a note or a picture made
 * ahead only fits the same modules in the same order. The wide form of an entry point is preferred
 * to the 8-bit one.
 */
#include "viewer/imaging/plugin_host.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/fd_io.h"
#include "platform/platform.h"
#include "plugin_api/local_block.h"
#include "viewer/imaging/archive.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/dib.h"
#include "viewer/imaging/loader.h"

namespace lumo {
namespace {

// Info numbers 2, 4, ... up to this one are filter texts worth asking for.
constexpr int kLastFilterInfo = 200;
// Capacity of the buffer a filter text is read into (characters, or bytes for the 8-bit form).
constexpr int kFilterCapacity = 1024;

// The first bytes of the file for IsSupported, zero past a short file. Its address must not look
// like a file descriptor (bits 16-31 clear), or a plug-in would read from a handle instead.
class HeadBuffer {
  public:
    // False when the file cannot be opened or read. A file shorter than the head still succeeds,
    // and the bytes it does not reach stay zero from the allocation.
    bool Fill(const std::string& path)
    {
        // The extra 0x10000 bytes leave room to move the head up by that much and still have all
        // PLUGIN_HEAD_SIZE bytes inside the allocation. The trailing parentheses zero the memory.
        storage_.reset(new uint8_t[PLUGIN_HEAD_SIZE + 0x10000]());
        data_ = storage_.get();
        // Adding 0x10000 raises bits 16-31 by one: an address ending in 00001000 becomes one
        // ending in 00011000, which no longer passes for a descriptor.
        if (LUMO_HEAD_IS_HANDLE(data_))
            data_ += 0x10000;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ReadFully(fd, data_, PLUGIN_HEAD_SIZE) >= 0;
        close(fd);
        return ok;
    }
    void* data() const { return data_; }

  private:
    // Owns the allocation. data_ may point 0x10000 bytes into it, so the memory must be freed
    // through this pointer and not through data_.
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* data_ = nullptr;
};

std::u16string Folded(std::u16string text)
{
    for (char16_t& c : text)
        c = FoldCase(c);
    return text;
}

// Name order with letters folded to upper case, as the original platform lists a folder.
bool EnumerationLess(const std::string& a, const std::string& b)
{
    // Only a to z are folded, and upwards, which decides where the characters between the two
    // cases go: '_' (0x5F) sorts after 'X' (0x58), so "aXb" comes before "a_b". Folding to lower
    // case would swap them and change the load order, and with it which module is asked first.
    const std::u16string wa = WidePath(a), wb = WidePath(b);
    return std::lexicographical_compare(
        wa.begin(), wa.end(), wb.begin(), wb.end(), [](char16_t x, char16_t y) {
            auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
            return up(x) < up(y);
        });
}

bool HasSphExtension(const std::string& name)
{
    // Without this check the subtraction below would wrap round for a shorter name and substr
    // would throw.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return tail == ".sph";
}

enum class PluginType { Image, Archive, Other };

// Info number 0 gives the type. A module that has the wide export is judged by it alone: when that
// call throws or the text is unknown, the 8-bit export is not tried.
PluginType AskType(const PluginModule& module)
{
    if (auto wide = module.Find<GetPluginInfoWFn>("GetPluginInfoW")) {
        char16_t text[PLUGIN_TYPE_CAPACITY + 1] = {};
        // Only an exception counts as failure here, since the test is for an empty optional. The
        // number returned is ignored and the text decides.
        if (!module.Call(wide, 0, text, PLUGIN_TYPE_CAPACITY))
            return PluginType::Other;
        if (std::memcmp(text, PLUGIN_TYPE_IMAGE_W, sizeof(char16_t) * PLUGIN_TYPE_CAPACITY) == 0)
            return PluginType::Image;
        if (std::memcmp(text, PLUGIN_TYPE_ARCHIVE_W, sizeof(char16_t) * PLUGIN_TYPE_CAPACITY) == 0)
            return PluginType::Archive;
        return PluginType::Other;
    }
    if (auto narrow = module.Find<GetPluginInfoFn>("GetPluginInfo")) {
        char text[PLUGIN_TYPE_CAPACITY + 1] = {};
        if (!module.Call(narrow, 0, text, PLUGIN_TYPE_CAPACITY))
            return PluginType::Other;
        if (std::memcmp(text, PLUGIN_TYPE_IMAGE, PLUGIN_TYPE_CAPACITY) == 0)
            return PluginType::Image;
        if (std::memcmp(text, PLUGIN_TYPE_ARCHIVE, PLUGIN_TYPE_CAPACITY) == 0)
            return PluginType::Archive;
    }
    return PluginType::Other;
}

// The *.sph files of `folder`, in the platform's enumeration order.
std::vector<std::string> PluginNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (HasSphExtension(entry->d_name))
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    // readdir promises no order, so the names are sorted before anything is loaded.
    std::sort(names.begin(), names.end(), EnumerationLess);
    return names;
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    // An empty folder adds no slash, which would turn the name into a path from the root.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

void* PluginModule::Symbol(const char* name) const
{
    // dlsym may take a null handle to mean the default search through the whole process, and so
    // find a function that belongs to no plug-in.
    return handle_ ? dlsym(handle_, name) : nullptr;
}

PluginList::~PluginList()
{
    // A list that was moved from has been cleared, so no handle is closed twice.
    Unload();
}

bool PluginList::Load(const std::string& path)
{
    // RTLD_NOW makes a module with unresolved functions fail here and not in the middle of a later
    // call. RTLD_LOCAL keeps its exports to itself, as the plug-ins use the same names for their
    // entry points.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    modules_.emplace_back(handle, path);
    return true;
}

void PluginList::Unload()
{
    // Function pointers found in a module dangle once it is closed, so no call may be running or
    // still to come. Clearing the list afterwards makes a second Unload do nothing.
    for (const PluginModule& module : modules_) {
        try {
            dlclose(module.handle());
        } catch (...) {
            // A module whose finalisers throw still leaves the others to be freed.
        }
    }
    modules_.clear();
}

void LoadPlugins(PluginList& plugins, const std::string& programFolder, const std::string& iniPath,
                 const std::string& userFolder)
{
    const std::u16string spiDir = GetProfileString(u"SystemSetting", u"SpiDir", u"", iniPath, 260);
    const std::string ignore =
        WideToAnsi(GetProfileString(u"SystemSetting", u"IgnoreSpi", u"", iniPath, 4096));
    const std::string folder = spiDir.empty() ? programFolder : NativePath(spiDir);

    // Holds only names that did load: a module the loader refused in the first folder can still be
    // taken from the user's folder.
    std::vector<std::string> loaded;
    for (const std::string& name : PluginNames(folder)) {
        if (ignore.find(name) == std::string::npos && plugins.Load(InFolder(folder, name)))
            loaded.push_back(name);
    }
    if (userFolder.empty())
        return;
    for (const std::string& name : PluginNames(userFolder)) {
        if (ignore.find(name) == std::string::npos &&
            std::find(loaded.begin(), loaded.end(), name) == loaded.end())
            plugins.Load(InFolder(userFolder, name));
    }
}

void UnloadPlugins(PluginList& plugins)
{
    plugins.Unload();
}

int ContinueProgress(int, int, intptr_t)
{
    return 0;
}

std::u16string PluginFilterText(const PluginModule& module)
{
    auto wide = module.Find<GetPluginInfoWFn>("GetPluginInfoW");
    auto narrow = wide ? nullptr : module.Find<GetPluginInfoFn>("GetPluginInfo");
    std::u16string filters;
    if (!wide && !narrow)
        return filters;
    // A number that gives nothing is skipped and does not end the search, so gaps are allowed:
    // filters at 2 and 6 are both found when 4 is empty.
    for (int n = 2; n <= kLastFilterInfo; n += 2) {
        std::u16string text;
        if (wide) {
            std::u16string buffer(kFilterCapacity, u'\0');
            const std::optional<int> length = module.Call(wide, n, buffer.data(), kFilterCapacity);
            if (!length || *length == 0)
                continue;
            // Cut at the first NUL and not at the returned length. A buffer filled to the end has
            // none, and substr then takes all of it.
            text = buffer.substr(0, buffer.find(u'\0'));
        } else {
            std::string buffer(kFilterCapacity, '\0');
            const std::optional<int> length = module.Call(narrow, n, buffer.data(), kFilterCapacity);
            if (!length || *length == 0)
                continue;
            text = AnsiToWide(buffer.substr(0, buffer.find('\0')));
        }
        filters += Folded(std::move(text));
        // Keeps a match from running across two texts: "*.J" followed by "PG" would otherwise name
        // ".JPG".
        filters += u'\0';
    }
    return filters;
}

bool PluginAcceptsExtension(std::string_view extension8, const PluginModule& module)
{
    // Each call asks the module for all its filter texts again. Both sides are folded alike, so
    // ".Jpg" matches "*.JPG". An empty extension is found in any filter text that is not empty.
    const std::u16string filters = PluginFilterText(module);
    // A module without filters names nothing, not even the empty extension.
    return !filters.empty() && FiltersNameExtension(filters, Folded(AnsiToWide(extension8)));
}

std::optional<PluginPicture> GetPluginPicture(std::u16string_view widePath, const std::string& path8,
                                              const PluginList& plugins, size_t index,
                                              const ColourManagement* colours)
{
    const PluginModule& module = plugins[index];
    // The view need not end in a NUL, which c_str() on a copy guarantees.
    const std::u16string wide(widePath);
    PictureInfo info{};
    std::optional<int> result;
    if (auto infoW = module.Find<GetPictureInfoWFn>("GetPictureInfoW"))
        result = module.Call(infoW, wide.c_str(), intptr_t{0}, unsigned{InputFile}, &info);
    else if (auto infoA = module.Find<GetPictureInfoFn>("GetPictureInfo"))
        result = module.Call(infoA, path8.c_str(), intptr_t{0}, unsigned{InputFile}, &info);
    // An empty result is unequal to ResultOk too, so this covers a missing export and an exception
    // as well as an error code.
    if (result != ResultOk)
        return std::nullopt;

    HLOCAL infoHandle = nullptr, bitsHandle = nullptr;
    // Still holds ResultOk from the info call. Without the reset, a module that exports neither
    // form of GetPicture would seem to have succeeded with two null handles.
    result.reset();
    if (auto pictureW = module.Find<GetPictureWFn>("GetPictureW"))
        result = module.Call(pictureW, wide.c_str(), intptr_t{0}, unsigned{InputFile}, &infoHandle,
                             &bitsHandle, &ContinueProgress, intptr_t{0});
    else if (auto pictureA = module.Find<GetPictureFn>("GetPicture"))
        result = module.Call(pictureA, path8.c_str(), intptr_t{0}, unsigned{InputFile}, &infoHandle,
                             &bitsHandle, &ContinueProgress, intptr_t{0});
    if (result != ResultOk)
        return std::nullopt;

    // Declared outside the braces so that it outlives the two blocks, which are unlocked and freed
    // at the closing one.
    std::optional<DibPicture> dib;
    {
        LocalBlock infoBlock(infoHandle);
        // A plug-in may return one block for both header and bits. The second owner then gets
        // null, so the block is freed once, and its pointer and size serve for both.
        LocalBlock bitsBlock(bitsHandle == infoHandle ? nullptr : bitsHandle);
        const uint8_t* header = infoBlock.Lock();
        const uint8_t* bits = bitsHandle == infoHandle ? header : bitsBlock.Lock();
        const size_t bitsSize = bitsHandle == infoHandle ? infoBlock.size() : bitsBlock.size();
        dib = BitmapFromDib(header, infoBlock.size(), bits, bitsSize);
    }
    if (!dib)
        return std::nullopt;
    PluginPicture picture{std::move(dib->bitmap), {}};
    PluginFacts& facts = picture.facts;
    FillRecord(facts.record, picture.bitmap);
    facts.record.SourceDepth = dib->bitCount;
    // The frame comes from the info call, as the DIB's own pixels do not carry the left and top
    // offsets.
    facts.frame.left = info.left;
    facts.frame.top = info.top;
    facts.frame.width = info.width;
    facts.frame.height = info.height;
    facts.module = index;
    // Conversion has to come before premultiplying: a colour value of 200 at alpha 128 is stored
    // as about 100 afterwards, and would be converted as that darker colour.
    if (colours)
        colours->ToDisplay(picture.bitmap);
    facts.hasAlpha = AnalyseAlpha(picture.bitmap);
    if (facts.hasAlpha)
        PremultiplyAlpha(picture.bitmap);
    return picture;
}

namespace {

// Offers the file to each module in load order that says yes to it (and whose filters name the
// extension, when `checkExtension`) until `offer` (index, type) returns true. It goes on from
// `from`: the modules an earlier offer went past are not asked again, and the one it stopped at
// counts as having said yes as an archive plug-in. False when the file cannot be read.
template <typename Offer>
bool OfferToPlugins(const PluginList& plugins, std::u16string_view widePath, const std::string& path8,
                    const std::string& extension8, bool checkExtension, const PluginOffer& from, Offer offer)
{
    // Read once and shared by all modules asked. An unreadable file ends the offer before any
    // module sees it, even one that had claimed it earlier.
    HeadBuffer head;
    if (!head.Fill(path8))
        return false;
    const std::u16string wide(widePath);
    for (size_t i = from.passed; i < plugins.size(); ++i) {
        // With `passed` 2 and `claimed` set, modules 0 and 1 are skipped and 2 is offered as an
        // archive without being asked again. If it is declined, 3 and later go through the full
        // questions.
        if (i == from.passed && from.claimed) {
            if (offer(i, PluginType::Archive))
                return true;
            continue;
        }
        const PluginModule& module = plugins[i];
        if (checkExtension && !PluginAcceptsExtension(extension8, module))
            continue;
        std::optional<int> supported;
        if (auto isW = module.Find<IsSupportedWFn>("IsSupportedW"))
            supported = module.Call(isW, wide.c_str(), head.data());
        else if (auto isA = module.Find<IsSupportedFn>("IsSupported"))
            supported = module.Call(isA, path8.c_str(), head.data());
        // The type is asked only after a yes.
        if (supported && *supported != 0 && offer(i, AskType(module)))
            return true;
    }
    // Also reached when no module took the file: true says only that it could be read.
    return true;
}

// Where the read-ahead's offer of the file itself (an archive's member was never read ahead) went
// past, when it was made as this one is and fits the modules loaded; the first module otherwise.
PluginOffer StartOfOffer(const Imaging& imaging, const std::string& path8, bool checkExtension, int nesting)
{
    // The offer is handed over once, so `nesting` is tested first: a member inside an archive must
    // not use it up.
    const std::optional<PluginOffer> ahead =
        nesting == 0 && imaging.ahead ? imaging.ahead->TakePluginOffer(path8) : std::nullopt;
    const size_t count = imaging.plugins.size();
    // With 3 modules, `passed` 3 is valid when unclaimed and means nobody is left to ask. Claimed,
    // it would name a module that does not exist. A different extension setting would have skipped
    // other modules, so that offer cannot be continued.
    if (!ahead || ahead->checkedExtensions != checkExtension || ahead->passed > count ||
        (ahead->claimed && ahead->passed == count))
        return PluginOffer{};
    return *ahead;
}

} // namespace

PluginReading ReadPluginPicture(const PluginList& plugins, const std::string& path8, bool checkExtension,
                                const ColourManagement* colours)
{
    PluginReading reading;
    // Starts as if every module had been passed, which stays true unless an archive plug-in stops
    // the offer. With 4 modules, a failing image plug-in at 1 and an archive one at 2 give
    // `passed` 2, `claimed` and `failedAfterYes`.
    PluginOffer stopped{.passed = static_cast<uint32_t>(plugins.size()), .checkedExtensions = checkExtension};
    const std::u16string wide = WidePath(path8);
    const auto take = [&](size_t i, PluginType type) {
        if (type == PluginType::Archive) {
            stopped.passed = static_cast<uint32_t>(i);
            stopped.claimed = true;
            return true;
        }
        if (type == PluginType::Image) {
            reading.picture = GetPluginPicture(wide, path8, plugins, i, colours);
            // Or-ed in, so that a later module cannot clear an earlier failure.
            stopped.failedAfterYes |= !reading.picture;
        }
        return reading.picture.has_value();
    };
    const bool read =
        OfferToPlugins(plugins, wide, path8, WideToAnsi(PathExtension(wide)), checkExtension, {}, take);
    if (read && !reading.picture)
        reading.stopped = stopped;
    return reading;
}

std::optional<Bitmap> ProbePlugins(const Imaging& imaging, std::u16string_view widePath,
                                   const std::string& path8, const std::string& extension8,
                                   PictureState& state, PictureRecord& record, const ViewerSettings& settings,
                                   int direction, int nesting)
{
    std::optional<Bitmap> bitmap;
    const bool checkExtension = settings.CheckExt_SPI;
    const PluginOffer from = StartOfOffer(imaging, path8, checkExtension, nesting);
    // As that image plug-in's failure would have marked it, had it been asked again.
    if (from.failedAfterYes)
        record.width = kPictureUnsupported;
    const bool read = OfferToPlugins(
        imaging.plugins, widePath, path8, extension8, checkExtension, from, [&](size_t i, PluginType type) {
            switch (type) {
            case PluginType::Image: {
                std::optional<PluginPicture> picture =
                    imaging.ahead ? imaging.ahead->TakePluginPicture(path8, i) : std::nullopt;
                // Must come before the fallback below: only a picture made ahead carries clipboard
                // text, while a plug-in asked now sets the clipboard during its own call.
                if (picture && picture->facts.clipboard)
                    HostSetClipboardText(*picture->facts.clipboard);
                if (!picture)
                    picture = GetPluginPicture(widePath, path8, imaging.plugins, i, imaging.colours);
                if (!picture) {
                    // The offer goes on to the next module. If a later image plug-in succeeds, its
                    // record replaces this one, mark included.
                    record.width = kPictureUnsupported;
                    return false;
                }
                record = picture->facts.record;
                state.Frame = picture->facts.frame;
                state.HasAlpha = picture->facts.hasAlpha;
                bitmap = std::move(picture->bitmap);
                return true;
            }
            case PluginType::Archive:
                // The member was decoded (and premultiplied where it has alpha) by the inner decode.
                if (settings.SearchInArchive)
                    bitmap = BrowsePluginArchive(imaging, record, widePath, path8, state, i, settings,
                                                 direction, nesting);
                return bitmap.has_value();
            case PluginType::Other:
                break;
            }
            return false;
        });
    if (!read)
        record.width = kPictureUnsupported;
    return bitmap;
}

} // namespace lumo
