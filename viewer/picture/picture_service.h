// The current picture as the window holds it: the plug-ins and the temp folder the loader needs,
// the file's bytes between frame and member steps, the decoded picture and its turned display
// copy.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/loader.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/imaging/temp_folder.h"
#include "viewer/picture/animation.h"
#include "viewer/picture/picture_port.h"
#include "viewer/picture/preloader.h"
#include "viewer/render/view_geometry.h"

namespace lumo {

class PictureService : public PicturePort {
  public:
    // Decodes through its own codecs, converted with colours().
    PictureService();
    // Decodes through `codecs` (the tests' counting ones), plug-in pictures converted with colours().
    explicit PictureService(const CodecPort& codecs);
    // The read-ahead lets go of the plug-ins before they are unloaded.
    ~PictureService() override { preloader_.SetPlugins({}, {}); }
    PictureService(const PictureService&) = delete;
    PictureService& operator=(const PictureService&) = delete;

    // Start-up and close services of the session.
    void LoadPlugins(const std::string& programFolder, const std::string& iniPath,
                     const std::string& userFolder = {});
    void UnloadPlugins();
    // The private folder archive members are extracted into (the per-user default, or `at`);
    // without it archives show nothing.
    void CreateTempFolder(const std::string& at = {});
    void RemoveTempFolder();
    const TempFolder* tempFolder() const { return temp_ ? &*temp_ : nullptr; }
    const PluginList& plugins() const { return plugins_; }
    // The one colour management every picture shown is converted with; the session configures it.
    ColourManagement& colours() { return colours_; }

    // Starts decoding the list entry `path` ahead when the codec layer is what would read it.
    void Preload(const std::u16string& path, const ViewerSettings& settings)
    {
        ReadAhead({}, {path}, settings);
    }
    // Called on the decoding thread whenever a picture read ahead is ready; it must only post the
    // news to the window's thread (which then asks PictureDecoded). Until one is given, nobody
    // would hear of a picture ready, so OpenLater never defers a step.
    void SetOnDecoded(std::function<void()> onDecoded)
    {
        announced_ = static_cast<bool>(onDecoded);
        preloader_.SetOnKept(std::move(onDecoded));
    }
    // The current picture is on screen: reading ahead may use the processor now.
    void ShownNow() { preloader_.Go(); }
    // The largest area a view can cover (the screen). With one, pictures that will be shown
    // shrunk are first decoded reduced to what covers it, and whole behind them; without one,
    // every picture is decoded whole.
    void SetScreenSize(Size screen) { screen_ = screen; }
    // The read-ahead's budget in bytes for these CacheMegabytes on a screen of that many device
    // pixels (none known: full HD).
    static size_t CacheBudgetBytes(int cacheMegabytes, Size screen);
    // Whether painting the display at `shown` (its on-screen size) needs more pixels than a
    // reduced decode has; then UseWholePicture first.
    bool NeedsWholeFor(Size shown) const;
    // The view pictures are painted in: pictures read ahead are scaled for it there too, as an
    // unturned picture's first paint in it would scale them.
    void SetView(const ViewerSettings& settings, Size fullClient, ScrollBarMetrics bars);
    // What the read-ahead scaled of the picture shown (ScaleForView), once: only while the
    // display shows that picture's own pixels, unturned.
    std::optional<ScaledBlock> TakeScaledBlock();
    // The pictures kept ahead, as native paths, most wanted first.
    std::vector<std::string> KeptAhead() const { return preloader_.Kept(); }

    // PicturePort
    bool LoadPicture(const std::u16string& path, ViewerSettings& settings, int direction,
                     PictureRecord& record) override;
    void ReadAhead(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                   const ViewerSettings& settings) override;
    bool OpenLater(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                   const ViewerSettings& settings) override;
    bool PictureDecoded(const std::u16string& path) const override;
    void ForgetDecoded() override { preloader_.Forget(); }
    void ReleasePicture() override;
    bool HasPicture() const override { return picture_.has_value(); }
    void RebuildDisplay(const ViewerSettings& settings) override;
    WholePicture UseWholePicture() override;
    const Bitmap* DisplayBitmap() const override { return display_ ? &display_->bitmap() : nullptr; }
    int SubIndex() const override { return state_.SubIndex; }
    int LastSubIndex() const override { return state_.LastSubIndex; }
    std::u16string MemberName() const override { return state_.MemberName; }
    void ResetSubItems() override;
    SubItemStep StepSubItem(int direction, bool fromTimer, ViewerSettings& settings,
                            PictureRecord& record) override;
    void ApplyExif(const std::u16string& path, ViewerSettings& settings) override;
    void PrepareAnimation(const ViewerSettings& settings) override;
    bool AnimationReady() const override { return animation_.Ready(); }
    bool AnimationRunning() const override { return animation_.Running(); }
    void StartAnimation() override { animation_.Start(); }
    void StopAnimation() override { animation_.Stop(); }

    // The window's clock and frame timer for playback (see AnimationClock). Until one is given,
    // playback has a clock but no timer: it stays on the frame it started on.
    void SetAnimationClock(AnimationClock& clock) { animation_.SetClock(clock); }
    const Animation& animation() const { return animation_; }

    // The decoded picture (premultiplied when hasAlpha() is 1) and its turned copy for painting.
    // It may be a reduced decode (Bitmap::reduced): whoever needs real pixels calls
    // UseWholePicture first.
    const Bitmap* picture() const { return picture_ ? &*picture_ : nullptr; }
    int hasAlpha() const { return state_.HasAlpha; }
    const lumo::DisplayBitmap* display() const { return display_ ? &*display_ : nullptr; }

  private:
    // `codecs`, or none for its own.
    explicit PictureService(const CodecPort* codecs);
    Imaging imaging() const
    {
        return Imaging{codecs_, plugins_, tempFolder(), &ahead_, &colours_, preloader_.shownSize()};
    }
    // Whether a plug-in may make the picture of a file with this extension (lower case): one is
    // loaded and, when the settings check extensions, one names it.
    bool PluginsMayTake(const std::string& extension, const ViewerSettings& settings) const;
    // Whether the read-ahead is to read `path`: a plug-in or the codec layer reads it.
    bool ReadAheadMay(const std::u16string& path, const ViewerSettings& settings) const;
    void Request(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                 const ViewerSettings& settings, bool decodeCurrent);
    // Loads `path_` at the current sub-index into the picture.
    bool Decode(ViewerSettings& settings, int direction, PictureRecord& record);

    struct View {
        ViewerSettings settings;
        Size fullClient;
        ScrollBarMetrics bars;
    };

    // Before everything that decodes.
    ColourManagement colours_;
    std::unique_ptr<CodecPort> displayCodecs_ = MakeDisplayCodecs(&colours_);
    const CodecPort& codecs_;
    // Before the read-ahead, whose thread reads it until it ends.
    mutable std::mutex viewMutex_;
    std::optional<View> view_;
    Preloader preloader_;
    PreloadedPictures ahead_;
    PluginList plugins_;
    // What the read-ahead thread goes by when it offers files to the plug-ins: the settings of
    // the last request.
    mutable std::mutex readPolicyMutex_;
    bool checkPluginExtensions_ = true;
    std::string wicExtensions_;
    // Extensions (lower case) some plug-in's filters name, as asked so far.
    mutable std::map<std::string, bool> pluginExtensions_;
    std::optional<TempFolder> temp_;
    PictureState state_;
    std::u16string path_; // the list entry the picture came from
    std::optional<Bitmap> picture_;
    // The file as it was when its reduced picture was decoded: the whole one must come from it.
    std::optional<Preloader::Stamp> reducedFrom_;
    std::optional<lumo::DisplayBitmap> display_;
    std::optional<ScaledBlock> scaled_; // what the read-ahead scaled of the picture's pixels
    const uint8_t* scaledFrom_ = nullptr;
    ViewerSettings displaySettings_; // what the display was last turned by
    Size screen_;
    bool announced_ = false;
    Animation animation_;
};

} // namespace lumo
