// Loading the *.sph plug-ins, offering them files and taking their pictures.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_api/plugin_api.h"
#include "viewer/core/picture_record.h"
#include "viewer/imaging/bitmap.h"

namespace lumo {

struct Imaging;
struct PictureState;
struct ViewerSettings;

// One loaded module. Entry points are looked up by name whenever they are needed, so a module may
// export any mix of wide and 8-bit forms.
class PluginModule {
  public:
    PluginModule(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    void* handle() const { return handle_; }
    // The export of that name, or null.
    template <class Fn> Fn Find(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }

  private:
    void* Symbol(const char* name) const;
    void* handle_;
    std::string path_;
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

// Asks an image plug-in for its picture; fills the record (size, SourceDepth = the header's bit
// count) and the frame rectangle, or sets the record's width to kPictureUnsupported.
std::optional<Bitmap> GetPluginPicture(PictureRecord& record, std::u16string_view widePath,
                                       const std::string& path8, const PluginModule& module,
                                       FrameInfo& frame);

// The first step of DecodePicture: offers the file to every module in load order.
std::optional<Bitmap> ProbePlugins(const Imaging& imaging, std::u16string_view widePath,
                                   const std::string& path8, const std::string& extension8,
                                   PictureState& state, PictureRecord& record, const ViewerSettings& settings,
                                   int direction, int nesting);

// The progress callback handed to plug-ins: never asks them to stop.
int ContinueProgress(int progress, int total, intptr_t progressData);

// Runs a call into a plug-in; an exception escaping from it counts as that call failing.
template <class Fn, class... Args> std::optional<int> GuardedCall(Fn fn, Args... args) noexcept
{
    try {
        return fn(args...);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace lumo
