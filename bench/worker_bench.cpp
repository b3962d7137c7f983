// One request through a warm decode worker against the same load in process, for a 64x48 PNG
// and a 6000x4000 JPEG (made with ImageMagick unless files are given): what moving the decoders
// out of the viewer costs a picture. One run each; a file that decodes in process but not in the
// worker is named (and fails the run).
//   worker_bench [FILE...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/loader.h"
#include "viewer/worker/worker_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Negative when the file makes no picture.
// The program's plug-ins, beside the platform library, loaded on both sides: every file is offered
// to them first.
std::string PluginFolder()
{
    return lumo::NativePath(lumo::PathFolder(
        lumo::WidePath(lumo::ModulePath(reinterpret_cast<const void*>(&lumo::ProgramPath)))));
}

const lumo::PluginList& Plugins()
{
    static lumo::PluginList plugins;
    static const bool loaded = (lumo::LoadPlugins(plugins, PluginFolder(), ""), true);
    (void)loaded;
    return plugins;
}

double InProcess(const std::string& path)
{
    const lumo::PluginList& plugins = Plugins();
    lumo::ViewerSettings settings;
    lumo::PictureState state;
    lumo::PictureRecord record;
    static lumo::ColourManagement colours;
    const lumo::Imaging imaging{plugins, nullptr, nullptr, &colours};
    const auto start = Clock::now();
    const std::optional<lumo::Bitmap> bitmap =
        lumo::LoadPicture(imaging, record, lumo::WidePath(path), settings, state, 1);
    const double ms = Ms(start);
    return bitmap ? ms : -1;
}

// Negative when the worker gave no picture.
double ThroughWorker(lumo::worker::WorkerPool& pool, const std::string& path)
{
    lumo::worker::DecodeRequest request;
    request.path = path;
    request.entry = lumo::WidePath(path);
    request.settings = lumo::worker::LoaderSettingsOf(lumo::ViewerSettings{});
    const auto start = Clock::now();
    const lumo::worker::DecodeResult result = pool.Decode(request, 0);
    const double ms = Ms(start);
    return result.bitmap ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder = fs::temp_directory_path() / "lumo-worker-bench";
    fs::create_directories(folder);
    const std::string small = (folder / "small.png").string(), large = (folder / "large.jpg").string();
    std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty() && std::system(("convert -size 64x48 gradient:red-blue " + small +
                                      " && convert -size 6000x4000 plasma:fractal -quality 90 " + large)
                                         .c_str()) != 0) {
        std::fprintf(stderr, "worker_bench: ImageMagick could not make the pictures\n");
        return 1;
    }
    if (files.empty())
        files = {small, large};
    lumo::worker::PoolConfig config;
    config.start.pluginFolder = PluginFolder();
    lumo::worker::WorkerPool pool(config);
    // Warm on both sides: a worker is up, and here and there the decoders and the colour threads
    // have run once, as after the viewer's first picture.
    InProcess(files[0]);
    const auto cold = Clock::now();
    ThroughWorker(pool, files[0]);
    std::printf("first request, the worker started for it: %.2f ms\n", Ms(cold));
    int lost = 0;
    for (const std::string& path : files) {
        const double local = InProcess(path);
        if (local < 0)
            continue;
        const double remote = ThroughWorker(pool, path);
        lost += remote < 0;
        std::printf("%-40s in process %8.2f ms   worker %8.2f ms   ratio %.2f\n",
                    fs::path(path).filename().c_str(), local, remote, remote / local);
    }
    return lost == 0 ? 0 : 1;
}
