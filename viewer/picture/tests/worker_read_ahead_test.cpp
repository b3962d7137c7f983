// The read-ahead through the sandboxed workers, as the viewer's program wires it: a plug-in that
// crashes or hangs on a neighbour fails that file alone, and a picture a plug-in made ahead is
// shown without asking the plug-in again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "viewer/picture/picture_service.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The pictures the toy plug-in made in this process.
int ToyCallsHere(const fs::path& plugin)
{
    void* module = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr)
        return -1;
    using Calls = int (*)();
    const auto calls = reinterpret_cast<Calls>(::dlsym(module, "ToyPictureCalls"));
    const int n = calls ? calls() : -1;
    ::dlclose(module);
    return n;
}

TEST(WorkerReadAhead, APluginThatCrashesOrHangsAheadFailsThatFileAloneAndIsAskedOncePerOpen)
{
    ScratchFolder plugins, pictures;
    const fs::path toy = plugins.Path() / "toy.sph";
    fs::copy_file(LUMO_WORKER_TEST_PLUGIN, toy);
    const std::string crash = pictures.Write("a.toy", "TOY crash\n");
    const std::string hang = pictures.Write("b.toy", "TOY hang\n");
    const std::string fine = pictures.Write("c.toy", "TOY fine\n");

    PictureService service;
    worker::PoolConfig config;
    config.executable = std::string(LUMO_BIN_DIR) + "/lumo-decode";
    config.start.pluginFolder = plugins.Path().string();
    service.UseWorkers(config, 1);
    // The window's open still loads them here; the read policy asks their filters.
    service.LoadPlugins(plugins.Path().string(), "");
    ASSERT_EQ(ToyCallsHere(toy), 0);

    ViewerSettings settings;
    service.ReadAhead({}, {WidePath(crash), WidePath(hang), WidePath(fine)}, settings);
    // The neighbours are read in order: the hang's time limit passed before the last one came.
    while (!service.PictureDecoded(WidePath(fine)))
        std::this_thread::yield();
    EXPECT_TRUE(service.PictureDecoded(WidePath(crash))); // settled, as failed
    EXPECT_TRUE(service.PictureDecoded(WidePath(hang)));
    EXPECT_EQ(ToyCallsHere(toy), 0); // nothing of the read-ahead ran in the viewer

    PictureRecord record;
    ASSERT_TRUE(service.LoadPicture(WidePath(fine), settings, 1, record));
    EXPECT_EQ(record.width, 1);
    EXPECT_EQ(ToyCallsHere(toy), 0); // the open took the picture the worker made

    service.ReleasePicture();
    ASSERT_TRUE(service.LoadPicture(WidePath(fine), settings, 1, record));
    EXPECT_EQ(ToyCallsHere(toy), 1); // handed over once: opened again, the file is asked again
}

} // namespace
} // namespace lumo
