// One request through a warm decode worker against the same load in process, for a 64x48 PNG
// and a 6000x4000 JPEG (made with ImageMagick unless given): what moving the decoders out of the
// viewer costs a picture. One run each.
//   worker_bench [small.png large.jpg]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "viewer/imaging/codec_port.h"
#include "viewer/imaging/loader.h"
#include "viewer/worker/worker_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double InProcess(const std::string& path)
{
    lumo::PluginList plugins;
    lumo::ViewerSettings settings;
    lumo::PictureState state;
    lumo::PictureRecord record;
    const lumo::Imaging imaging{lumo::SystemCodecs(), plugins};
    const auto start = Clock::now();
    const std::optional<lumo::Bitmap> bitmap =
        lumo::LoadPicture(imaging, record, lumo::WidePath(path), settings, state, 1);
    const double ms = Ms(start);
    if (!bitmap) {
        std::fprintf(stderr, "worker_bench: %s does not decode\n", path.c_str());
        std::exit(1);
    }
    return ms;
}

double ThroughWorker(lumo::worker::WorkerPool& pool, const std::string& path)
{
    lumo::worker::DecodeRequest request;
    request.path = path;
    request.entry = lumo::WidePath(path);
    request.settings = lumo::worker::LoaderSettingsOf(lumo::ViewerSettings{});
    const auto start = Clock::now();
    const lumo::worker::DecodeResult result = pool.Decode(request, 0);
    const double ms = Ms(start);
    if (!result.bitmap) {
        std::fprintf(stderr, "worker_bench: %s does not decode in the worker\n", path.c_str());
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder = fs::temp_directory_path() / "lumo-worker-bench";
    fs::create_directories(folder);
    std::string small = (folder / "small.png").string(), large = (folder / "large.jpg").string();
    if (argc == 3) {
        small = argv[1];
        large = argv[2];
    } else if (std::system(("convert -size 64x48 gradient:red-blue " + small +
                            " && convert -size 6000x4000 plasma:fractal -quality 90 " + large)
                               .c_str()) != 0) {
        std::fprintf(stderr, "worker_bench: ImageMagick could not make the pictures\n");
        return 1;
    }
    lumo::worker::PoolConfig config;
    config.start.pluginFolder = (folder / "no-plugins").string();
    lumo::worker::WorkerPool pool(config);
    pool.Warm(folder.string());
    // Warm on both sides: the worker is up, and here and there the decoders and the colour
    // threads have run once, as after the viewer's first picture.
    ThroughWorker(pool, small);
    InProcess(small);
    for (const std::string& path : {small, large}) {
        const double local = InProcess(path);
        const double remote = ThroughWorker(pool, path);
        std::printf("%-40s in process %8.2f ms   worker %8.2f ms   ratio %.2f\n",
                    fs::path(path).filename().c_str(), local, remote, remote / local);
    }
    return 0;
}
