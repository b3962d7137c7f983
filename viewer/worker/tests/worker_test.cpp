// The pool and the sandboxed worker together: real pictures come back as they decode in
// process, and a plug-in or decoder that crashes, hangs or reaches out fails its request alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "viewer/imaging/codecs/tests/test_util.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/tests/test_support.h"
#include "viewer/imaging/tests/zip_writer.h"
#include "viewer/worker/worker_client.h"

using namespace lumo;
using namespace lumo::worker;
namespace fs = std::filesystem;

// fontconfig keeps a few blocks of its configuration for the life of the process (the in-process
// side of the corpus test loads fontsheet).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

const std::string kTestdata = LUMO_TESTDATA_DIR;

std::string Status(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WorkerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fs::copy_file(LUMO_WORKER_TEST_PLUGIN, plugins.Path() / "toy.sph");
        ASSERT_TRUE(temp);
        pool = std::make_unique<WorkerPool>(Config());
    }

    PoolConfig Config() const
    {
        PoolConfig config;
        config.executable = std::string(LUMO_BIN_DIR) + "/lumo-decode";
        config.start.pluginFolder = plugins.Path().string();
        config.start.tempFolder = temp->path();
        return config;
    }

    DecodeResult Decode(const std::string& path, int timeoutSeconds = 0,
                        const std::atomic<bool>* cancel = nullptr, Lane lane = Lane::Any)
    {
        return pool->Decode(Request(path), timeoutSeconds, cancel, lane);
    }
    static DecodeRequest Request(const std::string& path)
    {
        DecodeRequest request;
        request.path = path;
        request.entry = WidePath(path);
        request.settings = LoaderSettingsOf(ViewerSettings{});
        return request;
    }

    std::string Toy(const std::string& name, const std::string& says) const
    {
        return pictures.Write(name, "TOY " + says + "\n");
    }

    ScratchFolder plugins, pictures, tempRoot;
    std::optional<TempFolder> temp = TempFolder::CreateAt((tempRoot.Path() / "Lumo").string());
    std::unique_ptr<WorkerPool> pool;
};

TEST_F(WorkerTest, WorkersRunSandboxedWithNothingInherited)
{
    // The viewer's session reaches no worker.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere", 1);
    const DecodeResult result = Decode(Toy("a.toy", "fine"));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_EQ(result.answer.status, Status::Decoded);
    const std::string proc = "/proc/" + std::to_string(result.worker);
    const std::string status = Status(result.worker);
    EXPECT_NE(status.find("Seccomp:\t2\n"), std::string::npos) << status;
    EXPECT_NE(status.find("NoNewPrivs:\t1\n"), std::string::npos) << status;
    // The file and the pixels of the request are closed just after the answer is sent, so they
    // may still be open for a moment.
    std::vector<int> fds;
    for (int i = 0; i < 500; ++i) {
        fds.clear();
        for (const auto& entry : fs::directory_iterator(proc + "/fd"))
            fds.push_back(std::stoi(entry.path().filename().string()));
        std::sort(fds.begin(), fds.end());
        if (fds.size() <= 4)
            break;
        ::usleep(10000);
    }
    EXPECT_EQ(fds, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(fs::read_symlink(proc + "/fd/0"), "/dev/null");
    EXPECT_EQ(fs::read_symlink(proc + "/fd/1"), "/dev/null");
    // The environment holds nothing the worker does not need.
    std::ifstream in(proc + "/environ");
    for (std::string entry; std::getline(in, entry, '\0');)
        EXPECT_TRUE(entry.starts_with("LANG") || entry.starts_with("LC_") || entry.starts_with("HOME=") ||
                    entry.starts_with("XDG_") || entry.starts_with("LUMO_") ||
                    entry.find("SAN_OPTIONS=") != std::string::npos || entry.starts_with("FONTCONFIG_"))
            << entry;
    const std::vector<pid_t> live = pool->WorkerPids();
    EXPECT_EQ(std::count(live.begin(), live.end(), result.worker), 1);
}

// What the toy plug-in tried is on the clipboard it hands over: nothing it tried worked.
TEST_F(WorkerTest, APluginCannotWriteBesideThePictureOrOpenSockets)
{
    const std::string path = Toy("escape.toy", "escape");
    const DecodeResult result = Decode(path);
    ASSERT_EQ(result.answer.status, Status::Decoded);
    ASSERT_TRUE(result.answer.clipboard);
    const std::string tried = Utf16ToUtf8(*result.answer.clipboard);
    EXPECT_EQ(tried, "write=" + std::to_string(EACCES) + " inet=" + std::to_string(EACCES) +
                         " unix=" + std::to_string(EACCES));
    EXPECT_FALSE(fs::exists(path + ".escaped"));
}

// A request on a worker that dies (crashed or ended by its filter) or never answers fails; that
// worker is replaced and the next request works.
TEST_F(WorkerTest, AWorkerThatCrashesOrHangsFailsItsRequestAlone)
{
    struct Case {
        const char* name;
        std::string says;
        int timeoutSeconds;
    };
    const Case cases[] = {
        {"plug-in crashes", "crash", 0},
        {"plug-in hangs", "hang", 1},
        {"plug-in starts a process: the filter ends the worker", "spawn", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult bad = Decode(Toy(c.says + ".toy", c.says), c.timeoutSeconds);
        EXPECT_EQ(bad.answer.status, Status::Failed);
        EXPECT_EQ(bad.answer.record.width, kPictureUnsupported);
        EXPECT_FALSE(bad.bitmap);
        const DecodeResult next = Decode(Toy("fine.toy", "fine"));
        EXPECT_EQ(next.answer.status, Status::Decoded);
        EXPECT_NE(next.worker, bad.worker);
        ASSERT_TRUE(next.bitmap);
        EXPECT_EQ(next.bitmap->width(), 1);
    }
}

// The shown picture's requests stay on the worker that keeps its state, the read-ahead's on
// another; a lane whose worker died gets a new one and keeps that.
TEST_F(WorkerTest, EachLaneKeepsItsWorker)
{
    const std::string fine = Toy("fine.toy", "fine"), other = Toy("other.toy", "fine");
    const DecodeResult shown = Decode(fine, 0, nullptr, Lane::Shown);
    const DecodeResult ahead = Decode(other, 0, nullptr, Lane::ReadAhead);
    ASSERT_EQ(shown.answer.status, Status::Decoded);
    ASSERT_EQ(ahead.answer.status, Status::Decoded);
    EXPECT_NE(ahead.worker, shown.worker);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Decode(other, 0, nullptr, Lane::Shown).worker, shown.worker);
        EXPECT_EQ(Decode(fine, 0, nullptr, Lane::ReadAhead).worker, ahead.worker);
        EXPECT_EQ(Decode(fine).answer.status, Status::Decoded); // a free worker, never a lane's
    }
    const std::vector<pid_t> live = pool->WorkerPids();
    EXPECT_EQ(std::count(live.begin(), live.end(), shown.worker), 1);
    EXPECT_EQ(std::count(live.begin(), live.end(), ahead.worker), 1);

    const DecodeResult crashed = Decode(Toy("crash.toy", "crash"), 0, nullptr, Lane::Shown);
    EXPECT_EQ(crashed.answer.status, Status::Failed);
    const DecodeResult replaced = Decode(fine, 0, nullptr, Lane::Shown);
    ASSERT_EQ(replaced.answer.status, Status::Decoded);
    EXPECT_NE(replaced.worker, shown.worker);
    EXPECT_NE(replaced.worker, ahead.worker);
    EXPECT_EQ(Decode(fine, 0, nullptr, Lane::Shown).worker, replaced.worker);
    EXPECT_EQ(Decode(fine, 0, nullptr, Lane::ReadAhead).worker, ahead.worker);
}

// The plug-ins' filters come with the first worker's word that it is up: the warm worker's, read
// without a request, and the same while other workers come and go.
TEST_F(WorkerTest, ThePluginsFiltersComeWithTheFirstWorkerUp)
{
    std::u16string toy = u"*.toy";
    for (char16_t& c : toy)
        c = FoldCase(c);
    const std::vector<std::u16string> expected = {toy + u'\0'};
    pool->Warm(pictures.Path().string());
    const std::optional<PluginFilters> filters = pool->Filters(pictures.Path().string(), 10);
    ASSERT_TRUE(filters);
    EXPECT_EQ(filters->filters, expected);
    EXPECT_TRUE(filters->complete);
    EXPECT_EQ(pool->WorkerPids().size(), 1u);

    WorkerPool cold(Config()); // nobody warmed: one is started to ask
    EXPECT_EQ(cold.Filters(pictures.Path().string(), 10)->filters, expected);
    EXPECT_EQ(Decode(Toy("crash.toy", "crash")).answer.status, Status::Failed);
    EXPECT_EQ(pool->Filters(pictures.Path().string(), 10)->filters, expected);
}

// A read-ahead makes one picture or says why none: the plug-in's picture (with the module and
// its clipboard text kept for when it is shown), the codec layer's one sized for the screen, or
// several pictures, passed over, unsupported.
TEST_F(WorkerTest, AReadAheadGivesOnePictureOrSaysWhyNot)
{
    const fs::path corpus = fs::path(LUMO_SOURCE_DIR) / "fuzz/corpus";
    fs::copy_file(corpus / "tiff/pages3.tif", pictures.Path() / "pages.tif");
    const std::string png = pictures.File("small.png");
    fs::copy_file(kTestdata + "/pngsuite/png/basn2c08.png", png); // 32x32
    const std::string broken = pictures.Write("broken.png", "not a picture");
    const std::string text = pictures.Write("notes.txt", "nothing to see");
    const std::string declined = pictures.Write("plain.toy", "no toy header");
    struct Case {
        const char* name;
        std::string path;
        worker::Status status;
        bool plugin;
        // Passed over: how far the offer to the toy went (past it: its filters or itself said no).
        std::optional<PluginOffer> offer;
    };
    const PluginOffer pastTheToy{.passed = 1};
    const Case cases[] = {
        {"a plug-in's picture", Toy("escape.toy", "escape"), Status::Decoded, true, {}},
        {"the codec layer's, reduced for the screen", png, Status::Decoded, false, {}},
        {"pages are the window's to read", pictures.File("pages.tif"), Status::Several, false, pastTheToy},
        {"nothing reads it", text, Status::PassedOver, false, pastTheToy},
        {"the plug-in declines it", declined, Status::PassedOver, false, pastTheToy},
        {"a broken file", broken, Status::NoPicture, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeRequest request = Request(c.path);
        request.purpose = Purpose::ReadAhead;
        request.shown = ShownSizeRule{.screen = {8, 8}};
        const DecodeResult got = pool->Decode(request, 0, nullptr, Lane::ReadAhead);
        EXPECT_EQ(got.answer.status, c.status);
        EXPECT_EQ(got.bitmap.has_value(), c.status == Status::Decoded);
        EXPECT_EQ(got.answer.pluginModule, c.plugin ? std::optional<uint32_t>(0) : std::nullopt);
        EXPECT_EQ(got.answer.clipboard.has_value(), c.plugin);
        EXPECT_EQ(got.answer.pluginOffer, c.offer);
        if (c.status == Status::NoPicture) {
            EXPECT_EQ(got.answer.record.width, kPictureUnsupported);
        }
    }
    DecodeRequest request = Request(png);
    request.purpose = Purpose::ReadAhead;
    request.shown = ShownSizeRule{.screen = {8, 8}};
    const DecodeResult reduced = pool->Decode(request, 0, nullptr, Lane::ReadAhead);
    ASSERT_TRUE(reduced.bitmap);
    EXPECT_LT(reduced.bitmap->width(), 32);
    EXPECT_EQ(reduced.bitmap->fullWidth(), 32);
    request.shown.reset();
    const DecodeResult whole = pool->Decode(request, 0, nullptr, Lane::ReadAhead);
    ASSERT_TRUE(whole.bitmap);
    EXPECT_EQ(whole.bitmap->width(), 32);
}

// The picture still comes when a plug-in's clipboard text is too long for the answer.
TEST_F(WorkerTest, AnAnswerTooLongForTheChannelStillComes)
{
    const DecodeResult result = Decode(Toy("shout.toy", "shout"));
    EXPECT_EQ(result.answer.status, Status::Decoded);
    EXPECT_FALSE(result.answer.clipboard);
}

TEST_F(WorkerTest, AWorkerKilledWhileIdleIsReplacedBeforeARequest)
{
    ASSERT_EQ(Decode(Toy("fine.toy", "fine")).answer.status, Status::Decoded);
    for (pid_t pid : pool->WorkerPids()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(Decode(Toy("fine.toy", "fine")).answer.status, Status::Decoded);
}

#ifndef LUMO_WORKER_NO_TEST_HOOKS
TEST_F(WorkerTest, ADecoderThatCrashesFailsItsRequestAlone)
{
    const std::string png = kTestdata + "/pngsuite/png/basn2c08.png";
    const std::string crashing = pictures.File("crash-me.png");
    fs::copy_file(png, crashing);
    ::setenv("LUMO_WORKER_CRASH_ON", "crash-me.png", 1);
    const DecodeResult crashed = Decode(crashing); // its workers start with the switch set
    const DecodeResult next = Decode(png);
    ::unsetenv("LUMO_WORKER_CRASH_ON");
    EXPECT_EQ(crashed.answer.status, Status::Failed);
    EXPECT_EQ(next.answer.status, Status::Decoded);
}
#endif

TEST_F(WorkerTest, ACancelledDecodeEndsAndTheNextOneWorks)
{
    const std::atomic<bool> cancel{true};
    const DecodeResult cancelled = Decode(Toy("hang.toy", "hang"), 0, &cancel);
    EXPECT_NE(cancelled.answer.status, Status::Decoded);
    EXPECT_EQ(Decode(Toy("fine.toy", "fine")).answer.status, Status::Decoded);
}

TEST_F(WorkerTest, ClosingDoesNotWaitForABusyWorker)
{
    DecodeResult hung;
    std::thread decoding([&] { hung = Decode(Toy("hang.toy", "hang")); });
    while (pool->WorkerPids().empty())
        std::this_thread::yield();
    pool->Close();
    decoding.join();
    EXPECT_EQ(hung.answer.status, Status::Failed);
    EXPECT_EQ(Decode(Toy("fine.toy", "fine")).answer.status, Status::Failed); // closed for good
}

// A worker keeps what it read of a file for the next request of it (a frame step), but not once
// the file has changed.
TEST_F(WorkerTest, AFileChangedSinceTheLastRequestIsReadAfresh)
{
    const std::string path = pictures.File("same.png");
    fs::copy_file(kTestdata + "/pngsuite/png/basn2c08.png", path);
    const DecodeResult first = Decode(path);
    ASSERT_EQ(first.answer.status, Status::Decoded);
    fs::copy_file(kTestdata + "/pngsuite/png/basn0g01.png", path, fs::copy_options::overwrite_existing);
    test::SystemLoader local;
    const std::optional<Bitmap> expected = local.Open(path);
    ASSERT_TRUE(expected);
    // Whichever worker of the pool serves it, the one that read the old file included.
    for (int i = 0; i < 3; ++i) {
        const DecodeResult again = Decode(path);
        ASSERT_EQ(again.answer.status, Status::Decoded);
        ASSERT_EQ(again.bitmap->sizeBytes(), expected->sizeBytes());
        EXPECT_EQ(std::memcmp(again.bitmap->data(), expected->data(), expected->sizeBytes()), 0);
        EXPECT_EQ(again.answer.record.SourceDepth, local.record.SourceDepth);
    }
}

// Colour management as the viewer sets it, a display profile included, converts the worker's
// pixels as it does in process.
TEST_F(WorkerTest, ColoursFollowTheViewersSettings)
{
    const std::string png = kTestdata + "/pngsuite/png/g03n2c08.png"; // gamma 0.35
    const std::vector<uint8_t> display = test::ReadFile("/usr/share/color/icc/ghostscript/a98.icc");
    ASSERT_FALSE(display.empty());
    struct Case {
        const char* name;
        bool enabled;
        std::vector<uint8_t> profile;
    };
    const Case cases[] = {
        {"on, sRGB", true, {}}, {"off", false, {}}, {"on, a display profile", true, display}};
    std::vector<std::vector<uint8_t>> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SystemLoader local;
        local.colours.Configure(c.enabled, c.profile);
        const std::optional<Bitmap> expected = local.Open(png);
        ASSERT_TRUE(expected);
        pool->SetColours(c.enabled, c.profile);
        const DecodeResult got = Decode(png);
        ASSERT_EQ(got.answer.status, Status::Decoded);
        ASSERT_EQ(got.bitmap->sizeBytes(), expected->sizeBytes());
        EXPECT_EQ(std::memcmp(got.bitmap->data(), expected->data(), expected->sizeBytes()), 0);
        seen.emplace_back(expected->data(), expected->data() + expected->sizeBytes());
    }
    // Each setting makes other pixels, so each was in force.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[0], seen[2]);
}

// The loader extracts a ZIP's member into the temporary folder, the one folder a worker writes.
TEST_F(WorkerTest, AZipMemberDecodesThroughTheTemporaryFolder)
{
    const std::string zip = pictures.File("photos.zip");
    ASSERT_TRUE(test::WriteZip(
        zip, {{"pics/", {}}, {"pics/a.png", test::ReadFile(kTestdata + "/pngsuite/png/basn6a08.png")}}));
    test::SystemLoader local;
    const std::optional<Bitmap> expected = local.Open(zip);
    ASSERT_TRUE(expected);
    const DecodeResult got = Decode(zip);
    ASSERT_EQ(got.answer.status, Status::Decoded);
    EXPECT_EQ(got.answer.memberName, local.state.MemberName);
    EXPECT_EQ(got.answer.lastSubIndex, local.state.LastSubIndex);
    ASSERT_EQ(got.bitmap->sizeBytes(), expected->sizeBytes());
    EXPECT_EQ(std::memcmp(got.bitmap->data(), expected->data(), expected->sizeBytes()), 0);
}

// The mapped files of process `pid` whose names hold `part`.
std::vector<std::string> MappedFiles(pid_t pid, const std::string& part)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(part, slash) != std::string::npos)
            found.push_back(line.substr(slash));
    }
    return found;
}

// A 64 x 48 card in each format, made by the formats' own tools.
void MakeCards(const ScratchFolder& folder)
{
    test::WriteBytes(folder.Path() / "card.ppm", test::TestCardPpm());
    for (const char* command :
         {"convert card.ppm card.png", "cjpeg -outfile card.jpg card.ppm", "avifenc -s 10 card.png card.avif",
          "heif-enc -q 90 -o card.heic card.png", "cjxl card.png card.jxl"})
        ASSERT_EQ(test::RunIn(folder.Path(), command), 0) << command;
}

// A worker that has shown JPEGs has mapped none of the AVIF, HEIF and JPEG XL libraries, and no
// module of ours that holds them; the first such file loads them into that same worker, under
// its sandbox.
TEST_F(WorkerTest, TheHeavyDecodersLoadOnlyWhenTheirFirstFileComes)
{
    MakeCards(pictures);
    const struct {
        const char* file;
        const char* library;
    } cases[] = {{"card.avif", "libavif"}, {"card.heic", "libheif"}, {"card.jxl", "libjxl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        pool = std::make_unique<WorkerPool>(Config());
        const DecodeResult jpeg = Decode(pictures.File("card.jpg"), 0, nullptr, Lane::Shown);
        ASSERT_EQ(jpeg.answer.status, Status::Decoded);
        for (const char* heavy :
             {"libavif", "libheif", "libjxl", "libde265", "libdav1d", "lumo_codecs_heavy"})
            EXPECT_EQ(MappedFiles(jpeg.worker, heavy), std::vector<std::string>()) << heavy;

        const DecodeResult got = Decode(pictures.File(c.file), 0, nullptr, Lane::Shown);
        ASSERT_EQ(got.answer.status, Status::Decoded);
        EXPECT_EQ(got.worker, jpeg.worker);
        ASSERT_TRUE(got.bitmap);
        EXPECT_EQ(got.bitmap->width(), 64);
        EXPECT_EQ(got.bitmap->height(), 48);
        EXPECT_FALSE(MappedFiles(got.worker, c.library).empty());
        EXPECT_FALSE(MappedFiles(got.worker, "liblumo_codecs_heavy.so").empty());
    }
}

// An installed viewer names its plug-in folder from its own (bin/../lib/lumo); the font plug-in
// looks up its own file's real path there, under the sandbox, and the worker lives on.
TEST_F(WorkerTest, APluginFolderNamedThroughItsParentServesAsWell)
{
    fs::create_directory(plugins.Path() / "bin");
    fs::copy_file(fs::path(LUMO_BIN_DIR) / "fontsheet.sph", plugins.Path() / "fontsheet.sph");
    PoolConfig config = Config();
    config.start.pluginFolder = (plugins.Path() / "bin" / "..").string();
    pool = std::make_unique<WorkerPool>(config);
    const std::optional<PluginFilters> filters = pool->Filters(pictures.Path().string(), 10);
    ASSERT_TRUE(filters);
    EXPECT_EQ(filters->filters.size(), 2u); // the toy's and the sheet's
    EXPECT_EQ(Decode(Toy("fine.toy", "fine")).answer.status, Status::Decoded);
}

// A worker whose folder lacks the module shows such files as unsupported and goes on decoding
// everything else.
TEST_F(WorkerTest, WithoutTheHeavyModuleTheirFilesAreUnsupported)
{
    MakeCards(pictures);
    ScratchFolder program;
    for (const char* file : {"lumo-decode", "liblumo_platform.so"})
        fs::copy_file(fs::path(LUMO_BIN_DIR) / file, program.Path() / file);
    PoolConfig config = Config();
    config.executable = (program.Path() / "lumo-decode").string();
    pool = std::make_unique<WorkerPool>(config);
    for (const char* file : {"card.avif", "card.heic", "card.jxl"}) {
        SCOPED_TRACE(file);
        const DecodeResult got = Decode(pictures.File(file), 0, nullptr, Lane::Shown);
        EXPECT_EQ(got.answer.status, Status::NoPicture);
        EXPECT_EQ(got.answer.record.width, kPictureUnsupported);
    }
    const DecodeResult jpeg = Decode(pictures.File("card.jpg"), 0, nullptr, Lane::Shown);
    EXPECT_EQ(jpeg.answer.status, Status::Decoded);
}

// Every file of the shared corpora, the fonts through the font plug-ins, decodes in the worker
// to what it decodes to in process: nothing the decoders or plug-ins need is refused them.
TEST_F(WorkerTest, EveryCorpusFileDecodesAsInProcess)
{
    for (const char* plugin : {"fontsheet.sph", "fontsplit.sph", "fontunbox1.sph", "fontunbox2.sph"})
        fs::copy_file(fs::path(LUMO_BIN_DIR) / plugin, plugins.Path() / plugin);
    pool = std::make_unique<WorkerPool>(Config());
    test::SystemLoader local;
    // fontconfig keeps its configuration for the life of the process; pinned, it is not unmapped
    // with fontsheet, and the leak checker can still name (and excuse) it at exit.
    dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
    LoadPlugins(local.plugins, plugins.Path().string(), "");
    int files = 0, decoded = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kTestdata)) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        ++files;
        const std::optional<Bitmap> expected = local.Open(path);
        const DecodeResult got = Decode(path);
        ASSERT_NE(got.answer.status, Status::Failed);
        EXPECT_EQ(got.answer.record.width, local.record.width);
        EXPECT_EQ(got.answer.record.height, local.record.height);
        EXPECT_EQ(got.answer.record.SourceDepth, local.record.SourceDepth);
        EXPECT_EQ(got.answer.hasAlpha, local.state.HasAlpha);
        EXPECT_EQ(got.answer.lastSubIndex, local.state.LastSubIndex);
        ASSERT_EQ(got.bitmap.has_value(), expected.has_value());
        if (!expected)
            continue;
        ++decoded;
        ASSERT_EQ(got.bitmap->width(), expected->width());
        ASSERT_EQ(got.bitmap->height(), expected->height());
        EXPECT_EQ(std::memcmp(got.bitmap->data(), expected->data(), expected->sizeBytes()), 0);
    }
    EXPECT_GT(files, 400);
    EXPECT_GT(decoded, 300);
}

} // namespace
