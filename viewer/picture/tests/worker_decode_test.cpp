// The picture layer through the sandboxed workers, as the viewer's program wires it: a plug-in that
// crashes or hangs on a neighbour or on the picture opened fails that file alone, and a picture a
// plug-in made ahead is shown without asking the plug-in again.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "platform/unique_fd.h"
#include "viewer/picture/picture_service.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The pictures the toy plug-in made in this process; kNotLoaded when it is not even loaded here.
constexpr int kNotLoaded = -1;
int ToyCallsHere(const fs::path& plugin)
{
    void* module = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr)
        return kNotLoaded;
    using Calls = int (*)();
    const auto calls = reinterpret_cast<Calls>(::dlsym(module, "ToyPictureCalls"));
    const int n = calls ? calls() : -1;
    ::dlclose(module);
    return n;
}

// Standard error goes to `file` while this lives, and so does every worker's started meanwhile: the
// workers inherit it, and it is where the toy plug-in tells of each call.
class StandardErrorInto {
  public:
    explicit StandardErrorInto(const std::string& file) : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3))
    {
        const UniqueFd log(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        redirected_ = saved_ && log && ::dup2(log.get(), STDERR_FILENO) == STDERR_FILENO;
    }
    ~StandardErrorInto()
    {
        if (redirected_) {
            ::dup2(saved_.get(), STDERR_FILENO);
        }
    }
    StandardErrorInto(const StandardErrorInto&) = delete;
    StandardErrorInto& operator=(const StandardErrorInto&) = delete;
    bool redirected() const { return redirected_; }

  private:
    UniqueFd saved_;
    bool redirected_ = false;
};

// The toy plug-in's lines in what its workers wrote, in order; the rest (a sanitizer's report of
// the crash, the sandbox's notes) is left out.
std::vector<std::string> ToyCalls(const std::string& log)
{
    std::vector<std::string> calls;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("toy: ")) {
            calls.push_back(line);
        }
    }
    return calls;
}

// The calls one offer of `path` makes of the toy plug-in, `times` over: all three when it takes
// the file, the first alone when it `declines` it.
std::vector<std::string> Offered(const std::string& path, int times, bool declines = false)
{
    std::vector<std::string> calls;
    for (int i = 0; i < times; ++i) {
        for (const char* call : {"supported", "info", "picture"}) {
            calls.push_back(std::string("toy: ") + call + " " + path);
            if (declines) {
                break;
            }
        }
    }
    return calls;
}

struct NewsHeard : DecodedNewsPort {
    std::atomic<int> count{0};
    void PictureReady() override { ++count; }
};

// A service reading through workers whose plug-in folder holds the toy plug-in, with a time limit
// of a second (0: none).
struct WorkerService {
    explicit WorkerService(int timeoutSeconds = 1)
    {
        fs::copy_file(LUMO_WORKER_TEST_PLUGIN, toy);
        worker::PoolConfig config;
        config.executable = std::string(LUMO_BIN_DIR) + "/lumo-decode";
        config.start.pluginFolder = plugins.Path().string();
        service.UseWorkers(config, timeoutSeconds);
        // The workers load them; here it changes nothing.
        service.LoadPlugins(plugins.Path().string(), "");
    }
    ScratchFolder plugins, pictures;
    const fs::path toy = plugins.Path() / "toy.sph";
    PictureService service;
};

TEST(WorkerDecode, APluginThatCrashesOrHangsAheadFailsThatFileAloneAndIsAskedOncePerOpen)
{
    WorkerService w;
    PictureService& service = w.service;
    const fs::path& toy = w.toy;
    const std::string crash = w.pictures.Write("a.toy", "TOY crash\n");
    const std::string hang = w.pictures.Write("b.toy", "TOY hang\n");
    const std::string fine = w.pictures.Write("c.toy", "TOY fine\n");
    ASSERT_EQ(ToyCallsHere(toy), kNotLoaded);

    ViewerSettings settings;
    service.ReadAhead({}, {WidePath(crash), WidePath(hang), WidePath(fine)}, settings);
    // The neighbours are read in order: the hang's time limit passed before the last one came.
    while (!service.PictureDecoded(WidePath(fine)))
        std::this_thread::yield();
    EXPECT_TRUE(service.PictureDecoded(WidePath(crash))); // settled, as failed
    EXPECT_TRUE(service.PictureDecoded(WidePath(hang)));
    EXPECT_EQ(ToyCallsHere(toy), kNotLoaded); // nothing of the read-ahead ran in the viewer

    PictureRecord record;
    ASSERT_TRUE(service.LoadPicture(WidePath(fine), settings, 1, record));
    EXPECT_EQ(record.width, 1);
    EXPECT_EQ(ToyCallsHere(toy), kNotLoaded); // the open took the picture the worker made

    // Handed over once: opened again, the file is asked again, in the shown picture's worker.
    service.ReleasePicture();
    ASSERT_TRUE(service.LoadPicture(WidePath(fine), settings, 1, record));
    EXPECT_EQ(record.width, 1);
    EXPECT_EQ(ToyCallsHere(toy), kNotLoaded);
}

// Which files a plug-in may take is known from its filters, which the workers report once: those
// are read ahead, the others are left to the open.
TEST(WorkerDecode, ThePluginsFiltersDecideWhatIsReadAheadForThem)
{
    for (const bool checkExtensions : {true, false}) {
        SCOPED_TRACE(checkExtensions);
        WorkerService w;
        ViewerSettings settings;
        settings.CheckExt_SPI = checkExtensions;
        const std::string toy = w.pictures.Write("a.toy", "TOY fine\n");
        const std::string other = w.pictures.Write("b.txt", "TOY fine\n");
        // In order: had the first been read ahead, it would be settled before the second.
        w.service.ReadAhead({}, {WidePath(other), WidePath(toy)}, settings);
        while (!w.service.PictureDecoded(WidePath(toy)))
            std::this_thread::yield();
        EXPECT_EQ(w.service.PictureDecoded(WidePath(other)), !checkExtensions);
    }
}

// Counted where the plug-in runs, in the workers: a file read ahead is offered once, and the open
// takes what came of it (a picture, or the worker's failure) without offering it again, or, when
// the plug-in declined it and nothing else read it ahead, goes on from there; opened again, or
// opened without having been read ahead, it is offered once more.
TEST(WorkerDecode, EachOpenOffersTheFileToThePluginOnceCountedInTheWorkers)
{
    ScratchFolder logs;
    // Before the first worker starts, so every worker writes there.
    StandardErrorInto redirect(logs.File("stderr"));
    ASSERT_TRUE(redirect.redirected());
    const auto calls = [&] { return ToyCalls(logs.Read("stderr")); };
    NewsHeard news; // outlives the service, whose read-ahead thread tells it
    WorkerService w;
    const std::string first = w.pictures.Write("a.toy", "TOY fine\n");
    const std::string second = w.pictures.Write("b.toy", "TOY fine\n");
    const std::string crash = w.pictures.Write("c.toy", "TOY crash\n");
    const std::string hang = w.pictures.Write("d.toy", "TOY hang\n");
    const std::string unread = w.pictures.Write("e.toy", "TOY fine\n");
    const std::string stepped = w.pictures.Write("f.toy", "TOY fine\n");
    const std::string declined = w.pictures.Write("g.toy", "no toy header\n");

    ViewerSettings settings;
    const std::vector<std::string> ahead = {first, second, crash, hang, declined};
    std::vector<std::u16string> neighbours;
    for (const std::string& path : ahead) {
        neighbours.push_back(WidePath(path));
    }
    w.service.ReadAhead({}, neighbours, settings);
    for (const std::u16string& path : neighbours) {
        while (!w.service.PictureDecoded(path))
            std::this_thread::yield();
    }
    std::vector<std::string> readAhead;
    for (const std::string& path : ahead) {
        const std::vector<std::string> once = Offered(path, 1, path == declined);
        readAhead.insert(readAhead.end(), once.begin(), once.end());
    }
    EXPECT_EQ(calls(), readAhead);

    enum class Way {
        Open,      // LoadPicture
        OpenAgain, // ReleasePicture, then LoadPicture of the file shown
        Step,      // a step not waited for: decoded on the read-ahead thread, then LoadPicture
    };
    const struct {
        const char* name;
        std::string path;
        Way way;
        bool shows;
        int offers; // of the file, by this open
        bool declines = false;
    } opens[] = {
        {"read ahead", first, Way::Open, true, 0},
        {"read ahead, opened again", first, Way::OpenAgain, true, 1},
        {"read ahead as well", second, Way::Open, true, 0},
        {"crashed ahead", crash, Way::Open, false, 0},
        {"overran the time limit ahead", hang, Way::Open, false, 0},
        {"declined ahead", declined, Way::Open, false, 0, true},
        {"declined ahead, opened again", declined, Way::OpenAgain, false, 1, true},
        {"not read ahead", unread, Way::Open, true, 1},
        // A step asks for nothing else ahead, so it comes after the files read ahead.
        {"stepped to", stepped, Way::Step, true, 1},
    };
    for (const auto& c : opens) {
        SCOPED_TRACE(c.name);
        const size_t before = calls().size();
        const std::u16string path = WidePath(c.path);
        if (c.way == Way::OpenAgain) {
            w.service.ReleasePicture();
        }
        if (c.way == Way::Step) {
            w.service.SetDecodedNews(&news);
            ASSERT_TRUE(w.service.OpenLater(path, {}, settings));
            while (!w.service.PictureDecoded(path))
                std::this_thread::yield();
        }
        PictureRecord record;
        EXPECT_EQ(w.service.LoadPicture(path, settings, 1, record), c.shows);
        EXPECT_EQ(record.width, c.shows ? 1 : kPictureUnsupported);
        const std::vector<std::string> now = calls();
        ASSERT_GE(now.size(), before);
        EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<std::ptrdiff_t>(before), now.end()),
                  Offered(c.path, c.offers, c.declines));
    }
    w.service.SetDecodedNews(nullptr);
}

// A file the read-ahead does not read (a GIF) is opened off the caller's thread all the same: a
// decode that never returns holds up nothing, with no time limit at all, and stepping to another
// file ends it; the open then takes the picture made for it.
TEST(WorkerDecode, AFileTheReadAheadLeavesIsOpenedOffTheCallersThread)
{
    ::setenv("LUMO_WORKER_HANG_ON", "stuck.gif", 1);
    {
        WorkerService w(0);
        NewsHeard news;
        w.service.SetDecodedNews(&news);
        const std::string gif = std::string(LUMO_TESTDATA_DIR) + "/gif-suite/test-suite/all-blues.gif";
        const fs::path stuck = w.pictures.Path() / "stuck.gif", fine = w.pictures.Path() / "fine.gif";
        fs::copy_file(gif, stuck);
        fs::copy_file(gif, fine);
        ViewerSettings settings;
        EXPECT_TRUE(w.service.OpenLater(WidePath(stuck.string()), {}, settings));
        EXPECT_FALSE(w.service.PictureDecoded(WidePath(stuck.string())));
        // Asked again while it runs: the same open goes on.
        EXPECT_TRUE(w.service.OpenLater(WidePath(stuck.string()), {}, settings));

        w.service.OpenLater(WidePath(fine.string()), {}, settings, -1);
        while (!w.service.PictureDecoded(WidePath(fine.string())))
            std::this_thread::yield();
        EXPECT_GE(news.count, 1);
        EXPECT_FALSE(w.service.PictureDecoded(WidePath(stuck.string())));
        // Gone from the disk, it still shows: the picture comes from the open already made.
        fs::remove(fine);
        PictureRecord record;
        ASSERT_TRUE(w.service.LoadPicture(WidePath(fine.string()), settings, -1, record));
        EXPECT_EQ(record.width, 16);
        // Taken once: the next open of it is a fresh one.
        EXPECT_FALSE(w.service.PictureDecoded(WidePath(fine.string())));
        w.service.SetDecodedNews(nullptr);
    }
    ::unsetenv("LUMO_WORKER_HANG_ON");
}

// A page step is decoded off the caller's thread too, and the step takes what came of it: with its
// file and every worker gone by then, it still shows the next page.
TEST(WorkerDecode, APageStepIsDecodedOffTheCallersThread)
{
    WorkerService w;
    NewsHeard news;
    w.service.SetDecodedNews(&news);
    const fs::path pages = w.pictures.Path() / "pages.tif";
    fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "fuzz/corpus/tiff/pages3.tif", pages);
    ViewerSettings settings;
    PictureRecord record;
    ASSERT_TRUE(w.service.LoadPicture(WidePath(pages.string()), settings, 1, record));
    ASSERT_EQ(w.service.SubIndex(), 0);

    EXPECT_TRUE(w.service.StepSubItemLater(1, settings));
    while (!w.service.SubItemReady())
        std::this_thread::yield();
    fs::remove(pages);
    for (const pid_t pid : w.service.workers()->WorkerPids())
        ::kill(pid, SIGKILL);
    w.service.StepSubItem(1, false, settings, record);
    EXPECT_EQ(w.service.SubIndex(), 1);
    EXPECT_TRUE(w.service.HasPicture());
    EXPECT_GT(record.width, 0);
    w.service.SetDecodedNews(nullptr);
}

// Opened, a file whose plug-in crashes or overruns the time limit shows as unsupported, and the
// next picture opens at once; the file read ahead and failed there is not asked again.
TEST(WorkerDecode, APictureWhoseWorkerFailsIsUnsupportedAndTheNextOneOpens)
{
    WorkerService w;
    const std::string fine = w.pictures.Write("fine.toy", "TOY fine\n");
    const struct {
        const char* name;
        const char* says;
        bool readAhead;
    } cases[] = {
        {"crashes", "TOY crash\n", false},
        {"hangs", "TOY hang\n", false},
        {"crashed ahead", "TOY crash\n", true},
    };
    int files = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = w.pictures.Write(std::to_string(++files) + ".toy", c.says);
        ViewerSettings settings;
        if (c.readAhead) {
            w.service.ReadAhead({}, {WidePath(bad)}, settings);
            while (!w.service.PictureDecoded(WidePath(bad)))
                std::this_thread::yield();
        }
        auto pids = [&] {
            std::vector<pid_t> live = w.service.workers()->WorkerPids();
            std::sort(live.begin(), live.end());
            return live;
        };
        const std::vector<pid_t> before = pids();
        PictureRecord record;
        EXPECT_FALSE(w.service.LoadPicture(WidePath(bad), settings, 1, record));
        EXPECT_EQ(record.width, kPictureUnsupported);
        EXPECT_FALSE(w.service.HasPicture());
        // The worker that failed is gone; after a read-ahead's failure the open asked none.
        EXPECT_EQ(pids() == before, c.readAhead);
        ASSERT_TRUE(w.service.LoadPicture(WidePath(fine), settings, 1, record));
        EXPECT_EQ(record.width, 1);
    }
    EXPECT_EQ(ToyCallsHere(w.toy), kNotLoaded);
}

} // namespace
} // namespace lumo
