// The picture layer's front, as the window holds it: the plug-in session, the read-ahead (a
// loader filling a cache, a scaler making display-sized copies) and the current picture, each in
// a home of its own; this only wires them together and answers the window's port.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/codecs/decoder_table.h"
#include "viewer/picture/current_picture.h"
#include "viewer/picture/decoded_news_port.h"
#include "viewer/picture/picture_cache.h"
#include "viewer/picture/picture_loader.h"
#include "viewer/picture/picture_opener.h"
#include "viewer/picture/picture_port.h"
#include "viewer/picture/picture_scaler.h"
#include "viewer/picture/read_policy.h"
#include "viewer/picture/view_size.h"
#include "viewer/picture/worker_decode.h"
#include "viewer/worker/worker_client.h"

namespace lumo {

class PictureService : public PicturePort {
  public:
    // Reads in this process (the tests, benchmarks and fuzz targets): through the codec layer's
    // decoders, or through `decoders` (the tests' counting ones), converted with its colours.
    PictureService();
    explicit PictureService(std::span<const DecoderEntry> decoders);
    // Reads through sandboxed decode workers (the viewer's program); `timeoutSeconds` bounds each
    // decode (0: none): a worker that overruns it is ended and the file counts as unsupported.
    PictureService(worker::PoolConfig config, int timeoutSeconds);
    // The read-ahead lets go of the plug-ins before they are unloaded; a worker still decoding
    // is ended, not waited for.
    ~PictureService() override
    {
        if (workers_) {
            workers_->Close();
        }
        loader_.SetPlugins({}, {});
    }
    PictureService(const PictureService&) = delete;
    PictureService& operator=(const PictureService&) = delete;

    // Start-up and close services of the session.
    void LoadPlugins(const std::string& programFolder, const std::string& iniPath,
                     const std::string& userFolder = {});
    void UnloadPlugins();
    void CreateTempFolder(const std::string& at = {}) { port_->CreateTempFolder(at); }
    void RemoveTempFolder() { port_->RemoveTempFolder(); }
    // The plug-ins loaded in this process (none when reading through workers).
    const PluginList& plugins() const;
    // The colour management every picture shown is converted with.
    void ConfigureColours(bool enabled, const std::vector<uint8_t>& displayProfile);
    // A service reading in process reads through sandboxed decode workers from now on; called
    // before anything is read.
    void UseWorkers(worker::PoolConfig config, int timeoutSeconds);
    // The workers, once UseWorkers was called.
    worker::WorkerPool* workers() { return workers_.get(); }
    // The codec layer's whole picture of a file (the background tile), converted with colours().
    std::optional<Bitmap> DecodeWhole(const std::string& path) { return current_.DecodeWhole(path); }

    // Starts decoding the list entry `path` ahead when the codec layer is what would read it.
    void Preload(const std::u16string& path, const ViewerSettings& settings)
    {
        ReadAhead({}, {path}, settings);
    }
    // Told on the decoding thread whenever a picture read ahead is ready (see DecodedNewsPort).
    // Until one is given, nobody would hear of a picture ready, so OpenLater never defers a step.
    void SetDecodedNews(DecodedNewsPort* news)
    {
        announced_ = news != nullptr;
        loader_.SetNews(news);
        opener_.SetNews(news);
    }
    // The largest area a view can cover (the screen). With one, pictures that will be shown
    // shrunk are first decoded reduced to what covers it, and whole behind them; without one,
    // every picture is decoded whole.
    void SetScreenSize(Size screen) { screen_ = screen; }
    // The read-ahead's budget in bytes for these CacheMegabytes on a screen of that many device
    // pixels (none known: full HD).
    static size_t CacheBudgetBytes(int cacheMegabytes, Size screen);
    // The pictures kept ahead, as native paths, most wanted first.
    std::vector<std::string> KeptAhead() const { return cache_.Kept(); }
    // The view's size as the window last set it (any thread); nothing before it did.
    std::optional<Size> viewSize() const { return viewSize_.Get(); }

    // PicturePort
    bool LoadPicture(const std::u16string& path, ViewerSettings& settings, int direction,
                     PictureRecord& record) override
    {
        return current_.Load(OpenAskNow(), path, settings, direction, record);
    }
    void ReadAhead(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                   const ViewerSettings& settings) override;
    bool OpenLater(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                   const ViewerSettings& settings, int direction = 1) override;
    bool PictureDecoded(const std::u16string& path) const override;
    void ForgetDecoded() override { loader_.Forget(); }
    void ReleasePicture() override { current_.Release(); }
    bool HasPicture() const override { return current_.picture() != nullptr; }
    void RebuildDisplay(const ViewerSettings& settings) override { current_.RebuildDisplay(settings); }
    WholePicture UseWholePicture() override { return current_.UseWholePicture(); }
    const Bitmap* DisplayBitmap() const override { return display() ? &display()->bitmap() : nullptr; }
    const lumo::DisplayBitmap* Display() const override { return current_.display(); }
    int HasAlpha() const override { return hasAlpha(); }
    bool NeedsWholeFor(Size shown) const override { return current_.NeedsWholeFor(shown); }
    void SetView(const ViewerSettings& settings, Size fullClient, ScrollBarMetrics bars) override
    {
        scaler_.SetView(settings, fullClient, bars);
    }
    std::optional<ScaledBlock> TakeScaledBlock() override
    {
        return scaler_.TakeScaledBlock(current_.display(), current_.picture());
    }
    void ShownNow() override { loader_.Go(); }
    void SetViewSize(Size deviceSize) override { viewSize_.Set(deviceSize); }
    int SubIndex() const override { return current_.state().SubIndex; }
    int LastSubIndex() const override { return current_.state().LastSubIndex; }
    std::u16string MemberName() const override { return current_.state().MemberName; }
    void ResetSubItems() override { current_.ResetSubItems(); }
    SubItemStep StepSubItem(int direction, bool fromTimer, ViewerSettings& settings,
                            PictureRecord& record) override
    {
        return current_.StepSubItem(OpenAskNow(), direction, fromTimer, settings, record);
    }
    bool StepSubItemLater(int direction, const ViewerSettings& settings) override;
    bool SubItemReady() const override { return opener_.Done(current_.entry()); }
    void ApplyExif(const std::u16string& path, ViewerSettings& settings) override
    {
        current_.ApplyExif(path, settings);
    }
    void PrepareAnimation(const ViewerSettings& settings) override { current_.PrepareAnimation(settings); }
    bool AnimationReady() const override { return animation().Ready(); }
    bool AnimationRunning() const override { return animation().Running(); }
    void StartAnimation() override { current_.animation().Start(); }
    void StopAnimation() override { current_.animation().Stop(); }

    // The window's clock and frame timer for playback (see AnimationClock). Until one is given,
    // playback has a clock but no timer: it stays on the frame it started on.
    void SetAnimationClock(AnimationClock& clock) { current_.animation().SetClock(clock); }
    const Animation& animation() const { return current_.animation(); }

    // The decoded picture (premultiplied when hasAlpha() is 1) and its turned copy for painting.
    // It may be a reduced decode (Bitmap::reduced): whoever needs real pixels calls
    // UseWholePicture first.
    const Bitmap* picture() const { return current_.picture(); }
    int hasAlpha() const { return current_.state().HasAlpha; }
    const lumo::DisplayBitmap* display() const { return current_.display(); }

  private:
    // An open decodes for the shown size the read-ahead goes by.
    OpenAsk OpenAskNow() const
    {
        OpenAsk ask;
        ask.rule = loader_.shownRule();
        ask.shown = loader_.shownSize();
        ask.activeClient = viewSize_.Get();
        return ask;
    }
    void Request(const std::u16string& current, const std::vector<std::u16string>& neighbours,
                 const ViewerSettings& settings, bool decodeCurrent);

    // Reads through `port` (the in-process one when no workers are given).
    PictureService(std::unique_ptr<DecodePort> inProcess, std::unique_ptr<worker::WorkerPool> workers,
                   int timeoutSeconds);

    // Before everything that reads through them; `port_` is the one reading now.
    std::unique_ptr<DecodePort> inProcess_;
    std::unique_ptr<worker::WorkerPool> workers_;
    std::unique_ptr<WorkerDecode> workerPort_;
    DecodePort* port_;
    bool coloursEnabled_ = true;
    std::vector<uint8_t> displayProfile_;
    // The scaler and the view size before the read-ahead, whose thread reads them until it ends.
    PictureScaler scaler_;
    ViewSize viewSize_;
    PictureCache cache_{size_t{kDefaultCacheMegabytes} << 20};
    ReadPolicy policy_{*port_};
    PictureLoader loader_{*port_, cache_};
    // After the cache and before the current picture, which takes what it opened.
    PictureOpener opener_{*port_, cache_};
    CurrentPicture current_{*port_, cache_, scaler_, opener_};
    Size screen_;
    bool announced_ = false;
};

} // namespace lumo
