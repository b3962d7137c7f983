// Loading the *.sph plug-ins, offering them files and taking their pictures.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_api/plugin_api.h"
#include "viewer/core/picture_record.h"
#include "viewer/core/plugin_offer.h"
#include "viewer/imaging/bitmap.h"

namespace lumo {

class ColourManagement;
struct Imaging;
struct PictureState;
struct ViewerSettings;

// One loaded module. Entry points are looked up by name whenever they are needed, so a module may
// export any mix of wide and 8-bit forms.
class PluginModule {
  public:
    PluginModule(void* handle, std::string path)
        : handle_(handle), path_(std::move(path)), calls_(std::make_shared<std::mutex>())
    {
    }
    const std::string& path() const { return path_; }
    void* handle() const { return handle_; }
    // The export of that name, or null.
    template <class Fn> Fn Find(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }
    // Runs a call into the module; an exception escaping from it counts as that call failing.
    // Calls never overlap: plug-ins are written for one thread, and pictures are also read ahead
    // on another.
    template <class Fn, class... Args> std::optional<int> Call(Fn fn, Args... args) const
    {
        const std::lock_guard hold(*calls_);
        try {
            return fn(args...);
        } catch (...) {
            return std::nullopt;
        }
    }

  private:
    void* Symbol(const char* name) const;
    void* handle_;
    std::string path_;
    std::shared_ptr<std::mutex> calls_; // shared: the list moves its modules
};

// The loaded modules in load order; they stay loaded until UnloadPlugins (or destruction).
class PluginList {
  public:
    PluginList() = default;
    PluginList(PluginList&& other) noexcept : modules_(std::move(other.modules_)) { other.modules_.clear(); }
    PluginList& operator=(PluginList&&) = delete;
    PluginList(const PluginList&) = delete;
    ~PluginList();

    size_t size() const { return modules_.size(); }
    bool empty() const { return modules_.empty(); }
    const PluginModule& operator[](size_t i) const { return modules_[i]; }
    // Loads one module; false (and nothing added) when the loader refuses it.
    bool Load(const std::string& path);
    void Unload();

  private:
    std::vector<PluginModule> modules_;
};

// Fills `plugins` from "SpiDir" (empty: `programFolder`) and then from `userFolder` (the user's own
// plug-ins; none when empty), leaving out every module whose file name occurs in "IgnoreSpi"; both
// keys are read from section "SystemSetting" of `iniPath`. Each folder's modules are loaded in name
// order with letters folded to upper case (the order in which the original platform's file system
// enumerates a folder). A user module named like one already loaded from the first folder is left
// out, so a name always means one module.
void LoadPlugins(PluginList& plugins, const std::string& programFolder, const std::string& iniPath,
                 const std::string& userFolder = {});
void UnloadPlugins(PluginList& plugins);

// True when one of the module's file-name filters (info numbers 2, 4, ... 200) mentions the
// extension (with its dot), compared without regard to case.
bool PluginAcceptsExtension(std::string_view extension8, const PluginModule& module);
// The module's file-name filters as PluginAcceptsExtension reads them: case folded (FoldCase), one
// after the other, each ended by a NUL, which no extension holds.
std::u16string PluginFilterText(const PluginModule& module);
// Whether filters such as PluginFilterText gives mention the extension (with its dot, folded).
inline bool FiltersNameExtension(std::u16string_view filters, std::u16string_view foldedExtension)
{
    return filters.find(foldedExtension) != std::u16string_view::npos;
}

// An image plug-in's picture as the loader keeps it: in the display's colours (plug-ins say
// nothing of colours, so it counts as sRGB) and premultiplied when `hasAlpha`; the record's size
// and SourceDepth (the header's bit count), the frame rectangle, and the module that made it.
struct PluginFacts {
    PictureRecord record;
    FrameInfo frame;
    int hasAlpha = 0;
    size_t module = 0;
    // What the plug-in put on the clipboard while it made a picture ahead of time (see
    // HostClipboardCapture); it goes there when the picture is shown.
    std::optional<std::u16string> clipboard;
};
struct PluginPicture {
    Bitmap bitmap;
    PluginFacts facts;
};

// Asks an image plug-in for its picture, converted to the display's colours by `colours` (none:
// left as made). Nothing when it makes none.
std::optional<PluginPicture> GetPluginPicture(std::u16string_view widePath, const std::string& path8,
                                              const PluginList& plugins, size_t module,
                                              const ColourManagement* colours);

// What the loader's first step makes of a file from the image plug-ins alone, in the same order:
// a picture, or none when none makes one or when an archive plug-in takes the file first (browsing
// it is the window's work). Without a picture, `stopped` says where the offer stopped, unless the
// file could not be read.
struct PluginReading {
    std::optional<PluginPicture> picture;
    std::optional<PluginOffer> stopped;
};
PluginReading ReadPluginPicture(const PluginList& plugins, const std::string& path8, bool checkExtension,
                                const ColourManagement* colours);

// The first step of DecodePicture: offers the file to every module in load order, or to those
// after the ones the read-ahead's offer of it went past (imaging.ahead's TakePluginOffer).
std::optional<Bitmap> ProbePlugins(const Imaging& imaging, std::u16string_view widePath,
                                   const std::string& path8, const std::string& extension8,
                                   PictureState& state, PictureRecord& record, const ViewerSettings& settings,
                                   int direction, int nesting);

// The progress callback handed to plug-ins: never asks them to stop.
int ContinueProgress(int progress, int total, intptr_t progressData);

} // namespace lumo
