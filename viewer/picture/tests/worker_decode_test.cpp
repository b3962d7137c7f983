// The picture layer through the sandboxed workers, as the viewer's program wires it: a plug-in that
// crashes or hangs on a neighbour or on the picture opened fails that file alone, and a picture a
// plug-in made ahead is shown without asking the plug-in again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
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

// A service reading through workers whose plug-in folder holds the toy plug-in, with a time limit
// of a second.
struct WorkerService {
    WorkerService()
    {
        fs::copy_file(LUMO_WORKER_TEST_PLUGIN, toy);
        worker::PoolConfig config;
        config.executable = std::string(LUMO_BIN_DIR) + "/lumo-decode";
        config.start.pluginFolder = plugins.Path().string();
        service.UseWorkers(config, 1);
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

// Which files a plug-in may take is known from its filters, which the workers report once.
TEST(WorkerDecode, ThePluginsFiltersDecideWhatIsReadAheadForThem)
{
    WorkerService w;
    struct : DecodedNewsPort {
        void PictureReady() override {}
    } news;
    w.service.SetDecodedNews(&news);
    ViewerSettings settings;
    const std::string toy = w.pictures.Write("a.toy", "TOY fine\n");
    const std::string other = w.pictures.Write("b.txt", "TOY fine\n");
    EXPECT_TRUE(w.service.OpenLater(WidePath(toy), {}, settings));
    EXPECT_FALSE(w.service.OpenLater(WidePath(other), {}, settings));
    settings.CheckExt_SPI = false; // every file is offered to them
    EXPECT_TRUE(w.service.OpenLater(WidePath(other), {}, settings));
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
