// Colour management's cost on a 24-megapixel photo with an embedded Adobe RGB (1998)-like profile,
// converted to sRGB (transform already cached), against the JPEG decode of the same file:
//   - a separate pass over the decoded picture, rows split over threads (what every decoder that
//     does not tell of its rows gets);
//   - the viewer's own JPEG route, whose rows are converted while the decode goes on: what the
//     conversion adds to the decode, with colour management on against off.
// Prints the best of several runs and the ratios.
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/shown_decode.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr int kWidth = 6000, kHeight = 4000;

// The time of `work` alone; `prepare` runs before each run, untimed.
double BestOf(const std::function<void()>& prepare, const std::function<bool()>& work)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        const auto start = Clock::now();
        if (!work()) {
            std::fprintf(stderr, "colour_bench: a run failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// A photograph-like picture: smooth shapes with fine grain, as a binary PPM.
void WriteCard(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    std::vector<uint8_t> row(size_t{kWidth} * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const double fx = x / double{kWidth}, fy = y / double{kHeight};
            const int rgb[3] = {static_cast<int>(128 + 100 * std::sin(fx * 17 + fy * 3)) + grain,
                                static_cast<int>(128 + 100 * std::cos(fy * 13 - fx * 5)) + grain,
                                static_cast<int>(128 + 90 * std::sin((fx + fy) * 29)) + grain};
            for (int c = 0; c < 3; ++c)
                row[size_t{3} * x + c] = static_cast<uint8_t>(std::clamp(rgb[c], 0, 255));
        }
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
}

bool WriteAdobeProfile(const fs::path& path)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    const bool saved = profile && cmsSaveProfileToFile(profile, path.c_str());
    if (profile)
        cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    return saved;
}

} // namespace

int main()
{
    const fs::path dir = fs::temp_directory_path() / "lumo-colour-bench";
    fs::create_directories(dir);
    const fs::path jpeg = dir / "photo.jpg";
    if (!fs::exists(jpeg)) {
        WriteCard(dir / "photo.ppm");
        if (!WriteAdobeProfile(dir / "adobe.icc") ||
            std::system(
                ("cd '" + dir.string() + "' && convert photo.ppm -profile adobe.icc -quality 90 photo.jpg")
                    .c_str()) != 0) {
            std::fprintf(stderr, "colour_bench: cannot make the test photo\n");
            return 1;
        }
        fs::remove(dir / "photo.ppm");
    }

    std::optional<lumo::Bitmap> decoded;
    const double decode = BestOf([&] { decoded.reset(); },
                                 [&] { return (decoded = lumo::DecodeFile(jpeg.string())).has_value(); });
    if (!decoded || !decoded->colour()) {
        std::fprintf(stderr, "colour_bench: the photo carries no profile\n");
        return 1;
    }

    lumo::ColourManagement colours;
    std::optional<lumo::Bitmap> work = decoded->Clone();
    colours.ToDisplay(*work); // makes and caches the transform
    const double convert = BestOf([&] { work = decoded->Clone(); },
                                  [&] {
                                      if (!work || !work->colour())
                                          return false;
                                      colours.ToDisplay(*work);
                                      return !work->colour();
                                  });

    // Off and on take turns, so that both meet the machine in the same moods.
    lumo::ColourManagement viewerColours;
    double plain = 1e30, managed = 1e30;
    for (int i = 0; i < 2 * kRuns; ++i) {
        const bool on = i % 2 == 1;
        viewerColours.Configure(on, {});
        const auto start = Clock::now();
        const std::optional<lumo::Bitmap> shown =
            lumo::DecodeShownFile(lumo::DecoderEntries(), &viewerColours, jpeg.string());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!shown || shown->colour()) {
            std::fprintf(stderr, "colour_bench: the viewer's decode failed\n");
            return 1;
        }
        (on ? managed : plain) = std::min(on ? managed : plain, ms);
    }

    std::printf("%d x %d JPEG with an Adobe RGB profile, best of %d runs\n", kWidth, kHeight, kRuns);
    std::printf("  JPEG decode                      %8.1f ms\n", decode);
    std::printf("  conversion to sRGB, own pass     %8.1f ms\n", convert);
    std::printf("  own pass / decode                %8.1f %%\n", 100 * convert / decode);
    std::printf("  viewer's decode, management off  %8.1f ms\n", plain);
    std::printf("  viewer's decode, management on   %8.1f ms\n", managed);
    std::printf("  conversion during the decode     %8.1f %%\n", 100 * (managed - plain) / plain);
    return 0;
}
