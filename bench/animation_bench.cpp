// Playing a large animated GIF (1000 x 1000, 100 frames, every pixel changing) the way the window
// does: each timer step loads one frame, composes it and rebuilds the display copy, at the
// file's own frame rate. Prints the CPU time per frame beside the time ImageMagick takes to
// coalesce the same file, in one run.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gif_lib.h>

#include "platform/platform.h"
#include "viewer/picture/picture_service.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 100;
constexpr int kDelayHundredths = 4; // 40 ms: 25 frames a second

double CpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The window's clock: the timer only records when it is due; the bench loop waits until then,
// as the event loop would while it paints.
struct BenchClock : lumo::AnimationClock {
    Clock::time_point due = Clock::now();
    uint64_t TickCount() override
    {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }
    void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void StartFrameTimer(int ms) override { due = Clock::now() + std::chrono::milliseconds(ms); }
    void StopFrameTimer() override {}
};

// A turning pattern of rings and spokes: every frame is a full 1000 x 1000 picture of its own,
// written with giflib's encoder.
bool WriteTurningGif(const std::string& path)
{
    constexpr int kSide = 1000;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[static_cast<size_t>(i)] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                                           static_cast<GifByteType>((i * 7) & 255)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = map && EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map) == GIF_OK;
    EGifSetGifVersion(gif, true);
    const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<GifPixelType> line(kSide);
    for (int k = 0; ok && k < kFrames; ++k) {
        const GifByteType control[] = {0x04, kDelayHundredths, 0, 0};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr) == GIF_OK;
        const double turn = k * 2 * M_PI / kFrames;
        for (int y = 0; ok && y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const double dx = x - kSide / 2.0, dy = y - kSide / 2.0;
                const double angle = std::atan2(dy, dx) + turn, radius = std::hypot(dx, dy);
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>(
                    static_cast<int>(radius / 6) * 16 + static_cast<int>((angle + 7) * 6) % 16);
            }
            ok = EGifPutLine(gif, line.data(), kSide) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

} // namespace

int main()
{
    const fs::path dir = fs::temp_directory_path() / ("lumo-animation-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{dir};
    const std::string gif = (dir / "big.gif").string();
    std::printf("making a %d-frame 1000x1000 GIF in %s ...\n", kFrames, dir.c_str());
    if (!WriteTurningGif(gif)) {
        std::fprintf(stderr, "animation_bench: the GIF could not be written\n");
        return 1;
    }

    // ImageMagick: decode and coalesce every frame.
    const double childBefore = CpuMs(RUSAGE_CHILDREN);
    const auto toolStart = Clock::now();
    // The stock resource policy leaves ImageMagick too little pixel cache for 100 coalesced
    // megapixel frames in one run, so it coalesces the two halves of the file one after another.
    if (!Shell("convert '" + gif + "[0-49]' -coalesce null:") ||
        !Shell("convert '" + gif + "[50-99]' -coalesce null:")) {
        std::fprintf(stderr, "animation_bench: convert -coalesce failed\n");
        return 1;
    }
    const double toolWall = std::chrono::duration<double, std::milli>(Clock::now() - toolStart).count();
    const double toolCpu = CpuMs(RUSAGE_CHILDREN) - childBefore;

    // Ours: open, then one full round driven by the timer chain.
    BenchClock clock;
    lumo::PictureService pictures;
    pictures.SetAnimationClock(clock);
    lumo::ViewerSettings settings;
    lumo::PictureRecord record;
    if (!pictures.LoadPicture(lumo::WidePath(gif), settings, 1, record)) {
        std::fprintf(stderr, "animation_bench: the GIF did not load\n");
        return 1;
    }
    pictures.RebuildDisplay(settings);
    pictures.PrepareAnimation(settings);
    if (!pictures.AnimationReady()) {
        std::fprintf(stderr, "animation_bench: the GIF is not animated\n");
        return 1;
    }
    pictures.StartAnimation();
    std::vector<double> cpu, interval;
    auto lastShown = Clock::now();
    for (int k = 1; k <= kFrames; ++k) {
        std::this_thread::sleep_until(clock.due);
        const double before = ThreadCpuMs();
        pictures.StepSubItem(1, true, settings, record);
        pictures.RebuildDisplay(settings);
        cpu.push_back(ThreadCpuMs() - before);
        const auto now = Clock::now();
        interval.push_back(std::chrono::duration<double, std::milli>(now - lastShown).count());
        lastShown = now;
    }
    pictures.StopAnimation();
    std::sort(cpu.begin(), cpu.end());
    double total = 0, intervals = 0;
    for (double c : cpu)
        total += c;
    for (double i : interval)
        intervals += i;
    const double ours = total / kFrames;
    const double tool = toolCpu / kFrames;
    std::printf("frames %d, nominal frame time %d ms, shown every %.1f ms on average\n", kFrames,
                kDelayHundredths * 10, intervals / kFrames);
    std::printf("%-34s %10s %10s\n", "", "CPU ms", "wall ms");
    std::printf("%-34s %10.2f %10s   (median %.2f, worst %.2f)\n", "ours: step + display copy per frame",
                ours, "", cpu[cpu.size() / 2], cpu.back());
    std::printf("%-34s %10.2f %10.2f\n", "convert -coalesce, per frame", tool, toolWall / kFrames);
    std::printf("%-34s %10.2f %10.2f\n", "convert -coalesce, both halves", toolCpu, toolWall);
    std::printf("ratio ours / convert (CPU per frame): %.2f\n", ours / tool);
    return 0;
}
