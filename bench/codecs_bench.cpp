// LoadPicture of a 24-megapixel JPEG, of a 12-megapixel PNG, WebP, AVIF, HEIF and JPEG XL, and of
// 24-megapixel 16-bit TIFFs, side by side with djpeg, ImageMagick, dwebp, avifdec, heif-convert and
// djxl writing to /dev/null (ImageMagick's null sink for the TIFFs), in one run. Prints the best of
// several runs and the ratio. avifdec and heif-convert write no raw RGB, so they write YUV (y4m),
// which spares them the colour conversion our load includes; all decoders get the same number of
// threads, one per core.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/loader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

double BestOf(const std::function<bool()>& work)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        if (!work()) {
            std::fprintf(stderr, "codecs_bench: a run failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A photograph-like test picture: smooth shapes with some fine texture, as a binary PPM.
void WriteCard(const fs::path& path, int w, int h)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
            const int r = static_cast<int>(128 + 100 * std::sin(fx * 17 + fy * 3)) + grain;
            const int g = static_cast<int>(128 + 100 * std::cos(fy * 13 - fx * 5)) + grain;
            const int b = static_cast<int>(128 + 90 * std::sin((fx + fy) * 29)) + grain;
            row[3 * x] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
        }
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
}

// The viewer's own load of a file: LoadPicture with the settings of a fresh install and no
// plug-ins (decode and alpha analysis; the file is read for its Exif block too when Exif is on).
bool LoadLikeTheViewer(const fs::path& path, bool exif)
{
    static const lumo::PluginList noPlugins;
    static const lumo::ColourManagement colours;
    const lumo::Imaging imaging{noPlugins, nullptr, nullptr, &colours};
    lumo::ViewerSettings settings;
    settings.Exif = exif;
    settings.WICExt = ".bmp.jpeg.jpg.png.gif.hdp.wdp.jxr.tiff.icon.avifs.heic.heif.jxl"; // as shipped
    lumo::PictureState state;
    lumo::PictureRecord record;
    const auto bitmap = lumo::LoadPicture(imaging, record, lumo::WidePath(path.string()), settings, state, 1);
    return bitmap && state.HasAlpha == 0;
}

} // namespace

int main()
{
    const fs::path dir = fs::temp_directory_path() / ("lumo-codecs-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string d = "'" + dir.string() + "/";
    std::printf("preparing inputs in %s ...\n", dir.c_str());
    WriteCard(dir / "big.ppm", 6000, 4000); // 24 megapixels
    WriteCard(dir / "mid.ppm", 4000, 3000); // 12 megapixels
    if (!Shell("cjpeg -quality 90 -outfile " + d + "big.jpg' " + d + "big.ppm'") ||
        !Shell("convert " + d + "mid.ppm' " + d + "big.png'") ||
        !Shell("cwebp -quiet -q 80 " + d + "mid.ppm' -o " + d + "big.webp'") ||
        !Shell("convert " + d + "big.ppm' -depth 16 -compress none " + d + "big16.tif'") ||
        !Shell("convert " + d + "big.ppm' -depth 16 -compress zip " + d + "big16zip.tif'")) {
        std::fprintf(stderr, "codecs_bench: cjpeg, convert and cwebp are needed\n");
        return 1;
    }
    const std::string threads = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("encoding AVIF, HEIF and JPEG XL (takes a while) ...\n");
    if (!Shell("avifenc -j " + threads + " -s 8 " + d + "big.png' " + d + "big.avif'") ||
        !Shell("heif-enc -q 80 -o " + d + "big.heic' " + d + "big.png'") ||
        !Shell("cjxl -e 4 -d 1 " + d + "mid.ppm' " + d + "big.jxl'")) {
        std::fprintf(stderr, "codecs_bench: avifenc, heif-enc and cjxl are needed\n");
        return 1;
    }
    // Sinks the tools take by their names' extensions.
    fs::create_symlink("/dev/null", dir / "null.y4m");
    fs::create_symlink("/dev/null", dir / "null.ppm");

    struct Row {
        const char* name;
        std::function<bool()> ours;
        const char* tool;
        std::string command;
    } rows[] = {
        {"JPEG 6000x4000", [&] { return LoadLikeTheViewer(dir / "big.jpg", false); }, "djpeg",
         "djpeg -outfile /dev/null " + d + "big.jpg'"},
        {"JPEG, Exif on", [&] { return LoadLikeTheViewer(dir / "big.jpg", true); }, "djpeg",
         "djpeg -outfile /dev/null " + d + "big.jpg'"},
        {"PNG 4000x3000", [&] { return LoadLikeTheViewer(dir / "big.png", false); }, "convert",
         "convert " + d + "big.png' ppm:/dev/null"},
        {"WebP 4000x3000", [&] { return LoadLikeTheViewer(dir / "big.webp", false); }, "dwebp",
         "dwebp " + d + "big.webp' -ppm -o /dev/null"},
        {"TIFF 16-bit", [&] { return LoadLikeTheViewer(dir / "big16.tif", false); }, "convert",
         "convert " + d + "big16.tif' null:"},
        {"TIFF 16b deflate", [&] { return LoadLikeTheViewer(dir / "big16zip.tif", false); }, "convert",
         "convert " + d + "big16zip.tif' null:"},
        {"AVIF 4000x3000", [&] { return LoadLikeTheViewer(dir / "big.avif", false); }, "avifdec",
         "avifdec -j " + threads + " " + d + "big.avif' " + d + "null.y4m'"},
        {"HEIF 4000x3000", [&] { return LoadLikeTheViewer(dir / "big.heic", false); }, "heif-convert",
         "heif-convert " + d + "big.heic' " + d + "null.y4m'"},
        {"JXL 4000x3000", [&] { return LoadLikeTheViewer(dir / "big.jxl", false); }, "djxl",
         "djxl --num_threads=" + threads + " " + d + "big.jxl' " + d + "null.ppm'"},
    };
    std::printf("%-16s %12s %12s %12s %8s\n", "picture", "ours ms", "tool ms", "tool", "ratio");
    for (const Row& row : rows) {
        const double ours = BestOf(row.ours);
        const double tool = BestOf([&] { return Shell(row.command); });
        std::printf("%-16s %12.1f %12.1f %12s %8.2f\n", row.name, ours, tool, row.tool, ours / tool);
    }
    fs::remove_all(dir);
    return 0;
}
