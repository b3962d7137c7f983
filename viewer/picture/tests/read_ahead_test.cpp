#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/imaging/tests/test_support.h"
#include "viewer/picture/in_process_decode.h"
#include "viewer/picture/picture_cache.h"
#include "viewer/picture/picture_loader.h"
#include "viewer/picture/picture_service.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The system codecs, counting the decodes of files by path: one entry ahead of them takes every
// whole-file decode, and the codec layer's own entries are left only their decoder objects.
class CountingCodecs {
  public:
    CountingCodecs()
    {
        entries_.push_back({.format = FormatId::Bmp,
                            .sniff = [](Bytes) { return true; },
                            .decodeFile =
                                [this](const std::string& path, const DecodeOptions& options) {
                                    ++(options.shown ? reducedDecodes : decodes);
                                    return Decode(path, options);
                                }});
        for (const DecoderEntry& real : DecoderEntries()) {
            DecoderEntry objectsOnly = real;
            objectsOnly.decode = nullptr;
            objectsOnly.decodeShown = nullptr;
            objectsOnly.decodeFile = nullptr;
            entries_.push_back(std::move(objectsOnly));
        }
    }
    virtual ~CountingCodecs() = default;
    CountingCodecs(const CountingCodecs&) = delete;
    CountingCodecs& operator=(const CountingCodecs&) = delete;

    std::span<const DecoderEntry> decoders() const { return entries_; }

    mutable std::atomic<int> decodes{0};        // whole
    mutable std::atomic<int> reducedDecodes{0}; // reduced as far as the shown size allows

  protected:
    virtual std::optional<Bitmap> Decode(const std::string& path, const DecodeOptions& options) const
    {
        return lumo::DecodeFile(path, options);
    }

  private:
    std::vector<DecoderEntry> entries_;
};

// The read-ahead as the picture layer wires it: a loader filling a cache.
struct ReadAheadParts {
    explicit ReadAheadParts(const CountingCodecs& codecs,
                            size_t budget = size_t{kDefaultCacheMegabytes} << 20)
        : port(codecs.decoders()), cache(budget), loader(port, cache)
    {
    }
    InProcessDecode port;
    PictureCache cache;
    PictureLoader loader;
};

// Counts the news of pictures ready, told on the decoding thread.
struct CountingNews : DecodedNewsPort {
    std::atomic<int> count{0};
    void PictureReady() override { ++count; }
};

// Copies of one picture: one to show while the others are read ahead.
void AddBitmaps(const ScratchFolder& folder, std::initializer_list<const char*> names = {"a.bmp", "b.bmp"})
{
    for (const char* name : names) {
        fs::copy_file(std::string(LUMO_TESTDATA_DIR) + "/bmpsuite/g/rgb24.bmp", folder.Path() / name);
    }
}

// Polls for at most five seconds; the worker thread gives no other sign.
bool WaitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 5000 && !done(); ++i) {
        ::usleep(1000);
    }
    return done();
}

void WaitForDecodes(const CountingCodecs& codecs, int count)
{
    WaitUntil([&] { return codecs.decodes >= count; });
}

bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.sizeBytes()) == 0;
}

TEST(Preloader, HandsOverOnceAndOnlyForTheSameUnchangedFile)
{
    ScratchFolder folder;
    AddBitmaps(folder);
    CountingCodecs codecs;
    ReadAheadParts preloader(codecs);
    const std::optional<Bitmap> direct = lumo::DecodeFile(folder.File("a.bmp"));
    ASSERT_TRUE(direct);

    preloader.loader.Request({}, {folder.File("a.bmp")});
    WaitForDecodes(codecs, 1);
    EXPECT_FALSE(preloader.cache.Take(folder.File("b.bmp"))); // another file: nothing
    std::optional<Bitmap> taken = preloader.cache.Take(folder.File("a.bmp"));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(SamePixels(*taken, *direct));
    EXPECT_EQ(codecs.decodes, 1);
    EXPECT_FALSE(preloader.cache.Take(folder.File("a.bmp"))); // handed over once

    // A file written after it was read ahead is not taken from the preloader.
    preloader.loader.Request({}, {folder.File("b.bmp")});
    WaitForDecodes(codecs, 2);
    struct timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.File("b.bmp").c_str(), times, 0), 0);
    EXPECT_FALSE(preloader.cache.Take(folder.File("b.bmp")));
}

// The display's colours changed: what was read ahead for the old ones is decoded again.
TEST(Preloader, ForgetDecodesWhatIsStillWantedAgain)
{
    ScratchFolder folder;
    AddBitmaps(folder);
    CountingCodecs codecs;
    ReadAheadParts preloader(codecs);
    preloader.loader.Request({}, {folder.File("a.bmp"), folder.File("b.bmp")});
    ASSERT_TRUE(WaitUntil([&] { return preloader.cache.Kept().size() == 2; }));
    EXPECT_EQ(codecs.decodes, 2);
    preloader.loader.Forget();
    ASSERT_TRUE(WaitUntil([&] { return preloader.cache.Kept().size() == 2; }));
    EXPECT_EQ(codecs.decodes, 4);
    EXPECT_TRUE(preloader.cache.Take(folder.File("a.bmp")));
}

TEST(Preloader, PictureServiceUsesThePixelsReadAhead)
{
    ScratchFolder folder;
    AddBitmaps(folder);
    CountingCodecs codecs;
    PictureService pictures(codecs.decoders());
    ViewerSettings settings;
    PictureRecord record;
    ASSERT_TRUE(pictures.LoadPicture(WidePath(folder.File("a.bmp")), settings, 1, record));
    EXPECT_EQ(codecs.decodes, 1);

    pictures.Preload(WidePath(folder.File("b.bmp")), settings);
    WaitForDecodes(codecs, 2);
    pictures.ReleasePicture();
    ASSERT_TRUE(pictures.LoadPicture(WidePath(folder.File("b.bmp")), settings, 1, record));
    EXPECT_EQ(codecs.decodes, 2); // the read-ahead, not a second decode
    EXPECT_EQ(record.width, 127);
    EXPECT_EQ(record.SourceDepth, 24);
}

TEST(Preloader, KeepsTheMostWantedWithinTheBudget)
{
    ScratchFolder folder;
    AddBitmaps(folder, {"a.bmp", "b.bmp", "c.bmp", "d.bmp"});
    const size_t picture = lumo::DecodeFile(folder.File("a.bmp"))->sizeBytes();
    CountingCodecs codecs;
    ReadAheadParts preloader(codecs, 2 * picture);
    using Paths = std::vector<std::string>;
    const auto at = [&](const char* name) { return folder.File(name); };

    preloader.loader.Request({}, {at("a.bmp"), at("b.bmp"), at("c.bmp")});
    ASSERT_TRUE(WaitUntil([&] { return preloader.cache.Kept().size() == 2; }));
    EXPECT_EQ(preloader.cache.Kept(), (Paths{at("a.bmp"), at("b.bmp")}));
    EXPECT_EQ(codecs.decodes, 2); // a third would not fit: it is not even decoded

    // The user stepped on to b: a, the one left, stays; c waits for the room b takes until b
    // is opened, and d would not fit.
    preloader.loader.Request(at("b.bmp"), {at("c.bmp"), at("a.bmp"), at("d.bmp")});
    EXPECT_EQ(preloader.cache.Kept(), (Paths{at("b.bmp"), at("a.bmp")}));
    EXPECT_TRUE(preloader.cache.Take(at("b.bmp")));
    EXPECT_FALSE(preloader.cache.Take(at("b.bmp"))); // handed over once
    EXPECT_EQ(codecs.decodes, 2);                    // nothing starts before b is on screen
    preloader.loader.Go();
    ASSERT_TRUE(WaitUntil([&] { return preloader.cache.Kept() == Paths{at("c.bmp"), at("a.bmp")}; }));
    EXPECT_EQ(codecs.decodes, 3);

    // A smaller budget keeps the most wanted; none stops the read-ahead.
    preloader.cache.SetBudget(picture);
    EXPECT_EQ(preloader.cache.Kept(), (Paths{at("c.bmp")}));
    // A picture dropped for the budget is decoded again when a step waits for it.
    preloader.loader.Request(at("a.bmp"), {at("c.bmp")}, true);
    ASSERT_TRUE(WaitUntil([&] { return preloader.cache.Ready(at("a.bmp")); }));
    EXPECT_EQ(codecs.decodes, 4);
    EXPECT_TRUE(preloader.cache.Take(at("a.bmp")));
    preloader.cache.SetBudget(0);
    EXPECT_TRUE(preloader.cache.Kept().empty());
    preloader.loader.Request({}, {at("d.bmp")});
    EXPECT_FALSE(preloader.cache.Take(at("d.bmp")));
    EXPECT_EQ(codecs.decodes, 4);
}

TEST(Preloader, ScaledBlocksCountInTheBudgetAndGoWithTheirPicture)
{
    ScratchFolder folder;
    AddBitmaps(folder);
    const auto at = [&](const char* name) { return folder.File(name); };
    const size_t picture = lumo::DecodeFile(at("a.bmp"))->sizeBytes();
    CountingCodecs codecs;
    ReadAheadParts preloader(codecs, 4 * picture);
    // Blocks as large as their pictures, so the budget tells them apart.
    preloader.loader.SetScale([](const Bitmap& bitmap) { return ScaledBlock{{}, *bitmap.Clone()}; });
    preloader.loader.Request({}, {at("a.bmp"), at("b.bmp")});
    ASSERT_TRUE(WaitUntil([&] { return preloader.cache.Kept().size() == 2; }));
    // Room for a with its block and b alone: b's block goes, b stays.
    preloader.cache.SetBudget(3 * picture);
    EXPECT_EQ(preloader.cache.Kept(), (std::vector<std::string>{at("a.bmp"), at("b.bmp")}));

    std::optional<Bitmap> a = preloader.cache.Take(at("a.bmp"));
    ASSERT_TRUE(a);
    EXPECT_FALSE(preloader.cache.TakeScaled(at("a.bmp"), nullptr)); // other pixels
    a = preloader.cache.Take(at("a.bmp"));                          // handed over already: nothing
    EXPECT_FALSE(a);
    preloader.loader.Request({}, {at("a.bmp"), at("b.bmp")});
    ASSERT_TRUE(WaitUntil([&] { return preloader.cache.Kept().size() == 2; }));
    a = preloader.cache.Take(at("a.bmp"));
    ASSERT_TRUE(a);
    std::optional<ScaledBlock> block = preloader.cache.TakeScaled(at("a.bmp"), std::as_const(*a).data());
    ASSERT_TRUE(block);
    EXPECT_TRUE(SamePixels(block->pixels, *a));
    EXPECT_FALSE(preloader.cache.TakeScaled(at("a.bmp"), std::as_const(*a).data())); // once

    const std::optional<Bitmap> b = preloader.cache.Take(at("b.bmp"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(preloader.cache.TakeScaled(at("b.bmp"), std::as_const(*b).data()));
}

// The window paints a picture read ahead from the block made for its view on the decoding thread;
// a picture shown turned is scaled when it is painted.
TEST(Preloader, PicturesReadAheadComeScaledForTheView)
{
    ScratchFolder folder;
    AddBitmaps(folder, {"a.bmp", "b.bmp", "c.bmp"});
    const auto at = [&](const char* name) { return WidePath(folder.File(name)); };
    CountingCodecs codecs;
    PictureService pictures(codecs.decoders());
    ViewerSettings settings;
    PictureRecord record;
    ASSERT_TRUE(pictures.LoadPicture(at("a.bmp"), settings, 1, record));
    pictures.RebuildDisplay(settings);
    EXPECT_FALSE(pictures.TakeScaledBlock()); // not read ahead: nothing was scaled

    settings.Rotation = 90; // the view's turn is the shown picture's: the next may be upright
    pictures.SetView(settings, {60, 40}, {0, 0});
    settings.Rotation = 0;
    pictures.ReadAhead({}, {at("b.bmp"), at("c.bmp")}, settings);
    ASSERT_TRUE(WaitUntil([&] { return pictures.KeptAhead().size() == 2; }));
    ASSERT_TRUE(pictures.LoadPicture(at("b.bmp"), settings, 1, record));
    pictures.RebuildDisplay(settings);
    std::optional<ScaledBlock> block = pictures.TakeScaledBlock();
    ASSERT_TRUE(block);
    const std::optional<ScaledBlock> expected =
        ScaleForView(*pictures.picture(), 0, settings, {60, 40}, {0, 0});
    ASSERT_TRUE(expected);
    EXPECT_EQ(block->key, expected->key);
    EXPECT_TRUE(SamePixels(block->pixels, expected->pixels));
    EXPECT_FALSE(pictures.TakeScaledBlock());

    settings.Rotation = 180;
    ASSERT_TRUE(pictures.LoadPicture(at("c.bmp"), settings, 1, record));
    pictures.RebuildDisplay(settings);
    EXPECT_FALSE(pictures.TakeScaledBlock());
}

// A step the window does not wait for: the entry being opened is decoded at once, outside the
// budget, and the window hears of it (on the decoding thread) and takes it without a decode.
TEST(Preloader, AStepNotWaitedForIsDecodedAheadAndAnnounced)
{
    ScratchFolder folder;
    AddBitmaps(folder, {"a.bmp", "b.bmp", "c.bmp", "d.gif"});
    CountingCodecs codecs;
    PictureService pictures(codecs.decoders());
    ViewerSettings settings;
    settings.CacheMegabytes = 0; // read-ahead of neighbours off: the step itself still is not waited for
    PictureRecord record;
    const auto at = [&](const char* name) { return WidePath(folder.File(name)); };
    ASSERT_TRUE(pictures.LoadPicture(at("a.bmp"), settings, 1, record));

    // Nobody listens yet: the step is carried out where it is asked.
    EXPECT_FALSE(pictures.OpenLater(at("b.bmp"), {at("c.bmp")}, settings));
    CountingNews news;
    pictures.SetDecodedNews(&news);
    // Routes of their own read the file when it is opened.
    EXPECT_FALSE(pictures.OpenLater(at("d.gif"), {}, settings));

    ASSERT_TRUE(pictures.OpenLater(at("b.bmp"), {at("c.bmp")}, settings));
    ASSERT_TRUE(WaitUntil([&] { return news.count > 0; }));
    EXPECT_TRUE(pictures.PictureDecoded(at("b.bmp")));
    EXPECT_FALSE(pictures.PictureDecoded(at("c.bmp"))); // held until b is on screen, and no budget
    EXPECT_FALSE(pictures.OpenLater(at("b.bmp"), {at("c.bmp")}, settings)); // ready: no wait
    const int decodes = codecs.decodes;
    pictures.ReleasePicture();
    pictures.ReadAhead(at("b.bmp"), {at("c.bmp")}, settings);
    ASSERT_TRUE(pictures.LoadPicture(at("b.bmp"), settings, 1, record));
    EXPECT_EQ(codecs.decodes, decodes);
    EXPECT_EQ(record.width, 127);

    // A damaged file decoded ahead to nothing is not decoded a second time when it is opened.
    {
        std::ofstream(folder.File("e.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture";
    }
    news.count = 0;
    ASSERT_TRUE(pictures.OpenLater(at("e.jpg"), {}, settings));
    ASSERT_TRUE(WaitUntil([&] { return news.count > 0; }));
    EXPECT_TRUE(pictures.PictureDecoded(at("e.jpg")));
    pictures.ReleasePicture();
    pictures.ReadAhead(at("e.jpg"), {}, settings);
    EXPECT_FALSE(pictures.LoadPicture(at("e.jpg"), settings, 1, record));
    EXPECT_EQ(record.width, kPictureUnsupported);
    EXPECT_EQ(codecs.decodes, decodes + 1);
    pictures.SetDecodedNews(nullptr);
}

// Pages and frames are read by the window through routes of their own, which a picture decoded
// ahead cannot stand in for: such files are passed over, stills of the same types are read ahead.
TEST(Preloader, FilesOfSeveralPicturesArePassedOver)
{
    ScratchFolder folder;
    const fs::path corpus = fs::path(LUMO_SOURCE_DIR) / "fuzz/corpus";
    const struct {
        const char* source;
        const char* name;
        bool readAhead;
    } files[] = {
        {"tiff/pages3.tif", "pages.tif", false},      {"tiff/le.tif", "page.tif", true},
        {"avif/sequence.avif", "frames.avif", false}, {"avif/still.avif", "still.avif", true},
        {"jxl/animation.jxl", "frames.jxl", false},   {"jxl/still.jxl", "still.jxl", true},
    };
    std::vector<std::string> paths;
    int stills = 0;
    for (const auto& f : files) {
        fs::copy_file(corpus / f.source, folder.Path() / f.name);
        paths.push_back(folder.File(f.name));
        stills += f.readAhead;
    }
    CountingCodecs codecs;
    ReadAheadParts preloader(codecs);
    preloader.loader.Request({}, paths);
    ASSERT_TRUE(WaitUntil(
        [&] { return std::ranges::all_of(paths, [&](auto& p) { return preloader.cache.Ready(p); }); }));
    EXPECT_EQ(codecs.decodes, stills);
    EXPECT_EQ(preloader.cache.Kept().size(), size_t(stills));
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(preloader.cache.Take(paths[i]).has_value(), files[i].readAhead);
    }
}

std::u16string g_clipboard;

// A picture an image plug-in makes is read ahead through it, as the window would ask: the
// step is not waited for, the plug-in is asked once, and its facts (depth, alpha) and what it put
// on the clipboard come with the pixels, when the picture is shown. A file its filters do not name
// is left to the window.
TEST(Preloader, PluginPicturesAreReadAheadThroughTheirPlugin)
{
    const HostServices host{[](const char16_t* text, size_t length) { g_clipboard.assign(text, length); },
                            nullptr};
    RegisterHostServices(&host);
    g_clipboard.clear();
    ScratchFolder plugins, folder;
    test::InstallPlugin(plugins.Path(), "tp_both_img", "a.sph");
    AddBitmaps(folder, {"a.bmp"});
    test::WriteFile(folder.File("b.tdib"), test::Tdib24(0xFF0000, 0x00FF00, 0x0000FF, 0x808080));
    test::WriteFile(folder.File("c.tdib"), test::Tdib24(0x0000FF, 0x00FF00, 0x0000FF, 0x808080));
    test::WriteFile(folder.File("d.other"), test::Tdib24(0x0000FF, 0x00FF00, 0x0000FF, 0x808080));
    const test::PluginLog log;
    CountingCodecs codecs;
    PictureService pictures(codecs.decoders());
    pictures.LoadPlugins(plugins.Path().string(), plugins.File("missing.ini"));
    ASSERT_EQ(pictures.plugins().size(), 1u);
    ViewerSettings settings;
    PictureRecord record;
    const auto at = [&](const char* name) { return WidePath(folder.File(name)); };
    ASSERT_TRUE(pictures.LoadPicture(at("a.bmp"), settings, 1, record));
    CountingNews news;
    pictures.SetDecodedNews(&news);

    ASSERT_TRUE(pictures.OpenLater(at("b.tdib"), {at("c.tdib")}, settings));
    ASSERT_TRUE(WaitUntil([&] { return pictures.PictureDecoded(at("b.tdib")); }));
    EXPECT_GT(news.count, 0);
    EXPECT_EQ(log.Matching("GetPictureW " + folder.File("b.tdib")).size(), 1u);
    EXPECT_EQ(g_clipboard, u""); // not before b is shown
    pictures.ReleasePicture();
    ASSERT_TRUE(pictures.LoadPicture(at("b.tdib"), settings, 1, record));
    EXPECT_EQ(g_clipboard, at("b.tdib"));
    EXPECT_EQ(log.Matching("GetPictureW " + folder.File("b.tdib")).size(), 1u); // not asked again
    EXPECT_EQ(record.width, 2);
    EXPECT_EQ(record.SourceDepth, 24);
    ASSERT_TRUE(pictures.picture());
    EXPECT_EQ(pictures.picture()->row(0)[2], 0xFF); // red, top left
    EXPECT_EQ(pictures.hasAlpha(), 0);

    // The neighbour, read once b is on screen; changed since, it is asked for again as it is now.
    pictures.ShownNow();
    ASSERT_TRUE(WaitUntil([&] { return pictures.PictureDecoded(at("c.tdib")); }));
    EXPECT_EQ(log.Matching("GetPictureW " + folder.File("c.tdib")).size(), 1u);
    EXPECT_EQ(g_clipboard, at("b.tdib")); // still the picture shown
    ::usleep(20000);                      // a new modification time even on coarse clocks
    test::WriteFile(folder.File("c.tdib"), test::Tdib24(0x00FF00, 0x00FF00, 0x0000FF, 0x808080));
    pictures.ReleasePicture();
    ASSERT_TRUE(pictures.LoadPicture(at("c.tdib"), settings, 1, record));
    EXPECT_EQ(log.Matching("GetPictureW " + folder.File("c.tdib")).size(), 2u);
    EXPECT_EQ(pictures.picture()->row(0)[1], 0xFF); // green, as the file is now

    // The extension check says no plug-in takes it, and the codec layer does not read it either.
    EXPECT_FALSE(pictures.OpenLater(at("d.other"), {}, settings));
    pictures.SetDecodedNews(nullptr);
    RegisterHostServices(nullptr);
}

// Files named "slow..." decode until they are cancelled (twenty seconds at most).
class SlowCodecs : public CountingCodecs {
  public:
    mutable std::atomic<bool> started{false};
    mutable std::atomic<bool> cancelled{false};

  private:
    std::optional<Bitmap> Decode(const std::string& path, const DecodeOptions& options) const override
    {
        if (path.find("/slow") == std::string::npos) {
            return CountingCodecs::Decode(path, options);
        }
        started = true;
        for (int i = 0; i < 20000 && !options.cancelled(); ++i) {
            ::usleep(1000);
        }
        cancelled = options.cancelled();
        return std::nullopt;
    }
};

TEST(Preloader, AStepAwayCancelsTheDecodeNoLongerWanted)
{
    ScratchFolder folder;
    AddBitmaps(folder, {"slow.bmp", "b.bmp", "c.bmp"});
    SlowCodecs codecs;
    PictureService pictures(codecs.decoders());
    CountingNews news;
    pictures.SetDecodedNews(&news);
    ViewerSettings settings;
    const auto at = [&](const char* name) { return WidePath(folder.File(name)); };

    ASSERT_TRUE(pictures.OpenLater(at("slow.bmp"), {at("b.bmp")}, settings));
    ASSERT_TRUE(WaitUntil([&] { return codecs.started.load(); }));
    // Still wanted as a neighbour of the next step: it goes on.
    ASSERT_TRUE(pictures.OpenLater(at("b.bmp"), {at("slow.bmp")}, settings));
    ::usleep(20000);
    EXPECT_FALSE(codecs.cancelled);
    // Two steps on it is wanted no more: c is decoded without waiting for it.
    ASSERT_TRUE(pictures.OpenLater(at("c.bmp"), {}, settings));
    ASSERT_TRUE(WaitUntil([&] { return pictures.PictureDecoded(at("c.bmp")); }));
    EXPECT_TRUE(codecs.cancelled);
    EXPECT_FALSE(pictures.PictureDecoded(at("slow.bmp"))); // cut short: not taken for a failure
    pictures.SetDecodedNews(nullptr);
}

TEST(Preloader, FileChangedOrGoneAfterTheReadAheadIsOpenedAsItIsNow)
{
    ScratchFolder folder;
    AddBitmaps(folder, {"a.bmp", "b.bmp", "c.bmp"});
    CountingCodecs codecs;
    PictureService pictures(codecs.decoders());
    ViewerSettings settings;
    PictureRecord record;
    const std::u16string a = WidePath(folder.File("a.bmp"));
    const std::u16string b = WidePath(folder.File("b.bmp"));
    const std::u16string c = WidePath(folder.File("c.bmp"));
    pictures.ReadAhead({}, {b, c}, settings);
    ASSERT_TRUE(WaitUntil([&] { return pictures.KeptAhead().size() == 2; }));

    fs::remove(folder.Path() / "b.bmp");
    pictures.ReadAhead(b, {c, a}, settings);
    EXPECT_FALSE(pictures.LoadPicture(b, settings, 1, record));
    EXPECT_EQ(record.width, kPictureMissing);

    // Replaced by another picture under the same name: the new one is shown.
    fs::copy_file(std::string(LUMO_TESTDATA_DIR) + "/bmpsuite/g/pal8.bmp", folder.Path() / "c.bmp",
                  fs::copy_options::overwrite_existing);
    const int decodes = codecs.decodes;
    pictures.ReadAhead(c, {a}, settings);
    ASSERT_TRUE(pictures.LoadPicture(c, settings, 1, record));
    EXPECT_EQ(record.SourceDepth, 8);
    EXPECT_GT(codecs.decodes, decodes);
}

TEST(Preloader, AnUnsetBudgetFollowsTheScreenAndASetOneIsKept)
{
    struct Case {
        int megabytes;
        Size screen;
        size_t budget;
    };
    const Case cases[] = {
        {kCacheForTheScreen, {1920, 1080}, size_t{64} << 20},
        {kCacheForTheScreen, {3840, 2160}, size_t{256} << 20}, // 4K, or full HD at 2x
        {kCacheForTheScreen, {2880, 1620}, size_t{144} << 20}, // full HD at 1.5x
        {kCacheForTheScreen, {1280, 720}, size_t{64} << 20},   // never below the full-HD budget
        {kCacheForTheScreen, {0, 0}, size_t{64} << 20},        // no screen known
        {100, {3840, 2160}, size_t{100} << 20},
        {0, {3840, 2160}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureService::CacheBudgetBytes(c.megabytes, c.screen), c.budget)
            << c.megabytes << " " << c.screen.width << "x" << c.screen.height;
}

// Photos of 640 x 480 on a 160 x 120 screen: fitted, they are shown at a quarter of their size.
// JPEG shrinks while decoding; a still WebP is scaled by libwebp; a PNG is averaged down as its
// rows are read.
class ReducedFirst : public ::testing::TestWithParam<const char*> {
  protected:
    ReducedFirst()
    {
        for (const char* name : {"a", "b"}) {
            const std::string command =
                "convert -size 640x480 gradient:red-blue '" + folder.File(Name(name)) + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        pictures.SetScreenSize({160, 120});
    }
    static std::string Name(const char* stem) { return std::string(stem) + "." + GetParam(); }
    // Another picture of the same size under the same name, as an editor saves it.
    void Rewrite(const char* stem)
    {
        const std::string made = folder.File(std::string("new.") + GetParam());
        const std::string command = "convert -size 640x480 gradient:green-yellow '" + made + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::rename(made, folder.File(Name(stem)));
    }
    std::u16string At(const char* stem) const { return WidePath(folder.File(Name(stem))); }
    // Opens `stem` as a step to it does: read-ahead first, then the load, the display and the
    // animation (a still has none, but PNGs and WebPs may be animations).
    void Open(const char* stem, const char* other)
    {
        pictures.ReadAhead(At(stem), {At(other)}, settings);
        ASSERT_TRUE(pictures.LoadPicture(At(stem), settings, 1, record));
        pictures.RebuildDisplay(settings);
        pictures.PrepareAnimation(settings);
    }

    ScratchFolder folder;
    CountingCodecs codecs;
    PictureService pictures{codecs.decoders()};
    ViewerSettings settings;
    PictureRecord record;
};

TEST_P(ReducedFirst, TheWholePictureDecodedBehindReplacesTheReducedOne)
{
    Open("a", "b");
    ASSERT_TRUE(pictures.picture()->reduced());
    EXPECT_EQ(pictures.picture()->width(), 160);
    // Every text goes by the picture's own size, and so does the view's layout.
    EXPECT_EQ(record.width, 640);
    EXPECT_EQ(record.height, 480);
    EXPECT_EQ(record.SourceDepth,
              Name("a").ends_with("png") ? 48 : 24); // the gradient's PNG has 16-bit samples
    EXPECT_EQ(pictures.display()->width(), 640);
    EXPECT_EQ(pictures.display()->bitmap().width(), 160);
    EXPECT_FALSE(pictures.NeedsWholeFor({160, 120}));
    EXPECT_TRUE(pictures.NeedsWholeFor({161, 121}));
    EXPECT_EQ(codecs.decodes, 0);

    // On screen: the whole picture is decoded first, then the neighbour, reduced.
    pictures.ShownNow();
    ASSERT_TRUE(WaitUntil([&] { return pictures.KeptAhead().size() == 1; }));
    EXPECT_EQ(codecs.decodes, 1);
    const uint64_t serial = pictures.display()->serial();
    EXPECT_EQ(pictures.UseWholePicture(), WholePicture::Ready);
    EXPECT_EQ(codecs.decodes, 1); // the one decoded behind
    EXPECT_FALSE(pictures.picture()->reduced());
    EXPECT_EQ(pictures.picture()->width(), 640);
    EXPECT_EQ(pictures.display()->bitmap().width(), 640);
    EXPECT_NE(pictures.display()->serial(), serial);
    EXPECT_FALSE(pictures.NeedsWholeFor({640, 480}));

    // The neighbour read ahead reduced opens without another decode.
    const int reduced = codecs.reducedDecodes;
    Open("b", "a");
    EXPECT_EQ(codecs.reducedDecodes, reduced);
    EXPECT_TRUE(pictures.picture()->reduced());
    EXPECT_EQ(record.width, 640);
}

TEST_P(ReducedFirst, RealPixelsAskedForBeforeTheWholeDecodeStartedOrAfterAStep)
{
    // Save, copy or print pressed before the picture was even painted: the whole one is decoded
    // there and then.
    Open("a", "b");
    pictures.UseWholePicture();
    EXPECT_EQ(codecs.decodes, 1);
    EXPECT_EQ(pictures.picture()->width(), 640);
    EXPECT_FALSE(pictures.display()->bitmap().reduced());

    // After steps, only the picture now shown is decoded whole behind it.
    Open("b", "a");
    ASSERT_TRUE(pictures.picture()->reduced());
    Open("a", "b");
    pictures.ShownNow();
    ASSERT_TRUE(WaitUntil([&] { return codecs.decodes == 2; }));
    EXPECT_TRUE(pictures.picture()->reduced()); // nothing replaces the picture behind its back
    pictures.UseWholePicture();
    EXPECT_EQ(codecs.decodes, 2);

    // A whole picture larger than the budget is not decoded behind: real pixels wait for it.
    settings.CacheMegabytes = 1; // the whole picture takes 1.2 MB, the reduced neighbour 75 KB
    Open("b", "a");
    pictures.ShownNow();
    ASSERT_TRUE(WaitUntil([&] { return pictures.KeptAhead().size() == 1; }));
    EXPECT_EQ(codecs.decodes, 2);
    pictures.UseWholePicture();
    EXPECT_EQ(codecs.decodes, 3);
    EXPECT_EQ(pictures.picture()->width(), 640);

    // Without a screen size nothing is reduced.
    PictureService plain(codecs.decoders());
    ASSERT_TRUE(plain.LoadPicture(At("b"), settings, 1, record));
    EXPECT_FALSE(plain.picture()->reduced());
}

TEST_P(ReducedFirst, AFileChangedOrGoneSinceItWasShownKeepsTheReducedPictureAndSaysWhy)
{
    Open("a", "b");
    Rewrite("a");
    EXPECT_EQ(pictures.UseWholePicture(), WholePicture::FileChanged);
    EXPECT_TRUE(pictures.picture()->reduced());

    // The whole picture was decoded behind the reduced one before the file changed.
    Open("b", "a");
    pictures.ShownNow();
    ASSERT_TRUE(WaitUntil([&] { return pictures.KeptAhead().size() == 1; }));
    Rewrite("b");
    EXPECT_EQ(pictures.UseWholePicture(), WholePicture::FileChanged);
    EXPECT_TRUE(pictures.picture()->reduced());

    Open("a", "b");
    ASSERT_TRUE(pictures.picture()->reduced());
    fs::remove(folder.File(Name("a")));
    EXPECT_EQ(pictures.UseWholePicture(), WholePicture::FileGone);
    EXPECT_TRUE(pictures.picture()->reduced());
}

INSTANTIATE_TEST_SUITE_P(Formats, ReducedFirst, ::testing::Values("jpg", "webp", "png"));

} // namespace
} // namespace lumo
