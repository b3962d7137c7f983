// A 24-megapixel picture (6000 x 4000) fitted into a 1920 x 1080 client: the first paint (a new
// picture), a repaint of the same view, and both with Linear on; beside them, in the same run,
// ImageMagick's -resize and vipsthumbnail on the same picture to the same size. The tools read the
// picture from an uncompressed PPM in the page cache; their time for reading it alone is measured
// too, so the ratios can be read with and without it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "viewer/render/paint.h"

// Times the paint code in process on one generated picture, runs the peer programs as child
// processes on the same pixels, and prints how the times compare. The picture, its temporary
// folder and its PPM copy are each made on first use and then shared by the benchmarks that ask
// for them. main registers the benchmarks under fixed names; Collector stores their times under
// those names while they run, and the closing ratio lines look them up again, so a renamed
// benchmark needs its ratio lines changed too.
extern char** environ;

namespace {

using namespace lumo;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr Size kClient{1920, 1080};

// Smooth gradients with fine detail on top, so no scaler gets an easy flat picture.
const Bitmap& Picture()
{
    static const Bitmap picture = [] {
        Bitmap b = *Bitmap::Create(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* p = b.row(y);
            for (int x = 0; x < kWidth; ++x, p += 4) {
                p[0] = static_cast<uint8_t>(x * 255 / kWidth);
                p[1] = static_cast<uint8_t>(y * 255 / kHeight);
                // Only the low byte is kept, so neighbouring pixels jump: x = 5, y = 3 gives 6 *
                // 37 = 222, while x = 8, y = 0 gives 296, stored as 40.
                p[2] = static_cast<uint8_t>((x ^ y) * 37);
                p[3] = 255;
            }
        }
        return b;
    }();
    return picture;
}

// Owns a directory on disk: the destructor deletes it with all its contents, so pass it by
// reference, since a copy would delete the same directory a second time.
struct Folder {
    std::filesystem::path path;
    Folder()
    {
        // mkdtemp replaces the six X's in place, which is why the pattern is a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

Folder& Work()
{
    // Destroyed at normal program exit, which is when the files in it disappear; paths taken from
    // it are of no use after that.
    static Folder folder;
    return folder;
}

const std::string& PpmPath()
{
    static const std::string path = [] {
        const std::string file = (Work().path / "picture.ppm").string();
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        std::vector<char> row(kWidth * 3);
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* p = Picture().row(y);
            for (int x = 0; x < kWidth; ++x) {
                // The bitmap keeps blue first and a fourth byte per pixel, PPM wants red, green,
                // blue and no fourth byte. Bytes 2, 1, 0 of each pixel are therefore written in
                // that order, and a row shrinks from 24000 to 18000 bytes.
                row[x * 3] = static_cast<char>(p[x * 4 + 2]);
                row[x * 3 + 1] = static_cast<char>(p[x * 4 + 1]);
                row[x * 3 + 2] = static_cast<char>(p[x * 4]);
            }
            out.write(row.data(), row.size());
        }
        // The stream is closed as the lambda returns, so its buffer is flushed before a caller can
        // hand the path to a tool.
        return file;
    }();
    return path;
}

// Runs a program without a shell, its output discarded; false when it cannot run or fails.
// Adds the child's CPU time (user and system, all its threads) to `cpuMs`.
bool Run(const std::vector<std::string>& args, double& cpuMs)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens take place in the child on descriptors 1 and 2, so the benchmark's own table
    // still reaches the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    // posix_spawnp returns the error number itself, and pid is meaningless after a failure, so rc
    // is tested before waiting. wait4 rather than waitpid, because it also delivers the resource
    // usage of this one child.
    if (rc != 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return false;
    // Seconds and microseconds are both brought to milliseconds: 1 s and 250000 us add 1250. The
    // sum grows from call to call, and a child that exits with an error is counted as well.
    cpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    // A child killed by a signal counts as failed, as does one whose program could not be executed
    // and that ended with status 127.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ViewerSettings Fitted(bool linear)
{
    ViewerSettings s;
    s.FitOut = true;
    s.Linear = linear;
    // All three channels are equal, so the colour is the same in either channel order.
    s.WindowBGColor = 0x202020;
    return s;
}

// Answers the painter's window calls with empty results and draws nothing, so the measured times
// hold no text drawing or other desktop work.
class NullPort : public ViewWindowPort {
  public:
    TextExtent MeasureText(std::u16string_view) override { return {}; }
    void DrawText(Bitmap&, int, int, std::u16string_view, Colour) override {}
    void DrawTextWrapped(Bitmap&, int, int, int, int, std::u16string_view, Colour) override {}
    Colour SystemBackground(bool) override { return 0; }
    std::optional<Bitmap> FileTypeIcon(std::u16string_view) override { return std::nullopt; }
    std::u16string FileTypeName(std::u16string_view) override { return {}; }
    std::optional<std::u16string> AskSavePath(const SaveDialogRequest&) override { return std::nullopt; }
    void ShowMessage(std::u16string_view, std::u16string_view, MessageIcon) override {}
    void SetClipboardBitmap(Bitmap, int) override {}
    std::unique_ptr<PrintJob> BeginPrint(std::u16string_view) override { return nullptr; }
};

// The result holds pointers to settings and display, not copies: both must outlive each Paint call
// that uses it.
PaintRequest Request(const ViewerSettings& settings, const DisplayBitmap& display)
{
    PaintRequest r;
    r.settings = &settings;
    r.fullClient = kClient;
    r.bars = {17, 17};
    r.display = &display;
    r.resetScroll = true;
    r.list = {false, u"/pictures/big.ppm", 0, 0, 0, -1, u""};
    return r;
}

// A new picture: the display bitmap is built from the decoded picture and painted once.
void NewPicture(benchmark::State& state, bool linear)
{
    const ViewerSettings settings = Fitted(linear);
    NullPort port;
    for (auto _ : state) {
        std::optional<DisplayBitmap> display = BuildDisplayBitmap(&Picture(), settings);
        // A fresh painter and scroll state in each iteration keep one round from profiting from
        // the last. Being declared after display, they are also destroyed before it.
        ViewPainter painter;
        ViewScroll scroll;
        painter.Paint(Request(settings, *display), scroll, port);
        benchmark::DoNotOptimize(painter.frame().data());
    }
}

// The same view painted again (exposure, a menu closing, the tooltip).
void Repaint(benchmark::State& state, bool linear)
{
    const ViewerSettings settings = Fitted(linear);
    NullPort port;
    std::optional<DisplayBitmap> display = BuildDisplayBitmap(&Picture(), settings);
    ViewPainter painter;
    ViewScroll scroll;
    // This untimed paint gives the painter something to keep, so the loop starts with a repaint
    // rather than a first paint.
    painter.Paint(Request(settings, *display), scroll, port);
    PaintRequest request = Request(settings, *display);
    request.resetScroll = false;
    for (auto _ : state) {
        painter.Paint(request, scroll, port);
        benchmark::DoNotOptimize(painter.frame().data());
    }
    // Taken from the last Paint only, so it describes the final iteration and is no sum or
    // average.
    state.counters["reused"] = painter.lastStats().reused;
}

// The first paint of a display bitmap: nothing kept from an earlier paint.
void FirstPaint(benchmark::State& state, bool linear)
{
    const ViewerSettings settings = Fitted(linear);
    NullPort port;
    // Built outside the loop, so its cost is left out here; NewPicture includes it.
    std::optional<DisplayBitmap> display = BuildDisplayBitmap(&Picture(), settings);
    for (auto _ : state) {
        ViewPainter painter;
        ViewScroll scroll;
        painter.Paint(Request(settings, *display), scroll, port);
        benchmark::DoNotOptimize(painter.frame().data());
    }
}

void Turn90(benchmark::State& state)
{
    // Default settings apart from the rotation, and no painter: only building the display bitmap
    // is timed.
    ViewerSettings settings;
    settings.Rotation = 90;
    for (auto _ : state) {
        std::optional<DisplayBitmap> display = BuildDisplayBitmap(&Picture(), settings);
        benchmark::DoNotOptimize(display->bitmap().data());
    }
}

// Takes args by value, so the placeholders are replaced in a private copy. Only an argument that
// is exactly IN or OUT is replaced.
void Tool(benchmark::State& state, std::vector<std::string> args)
{
    // Makes sure the picture is written before the timed loop begins.
    PpmPath();
    for (std::string& a : args) {
        if (a == "IN")
            a = PpmPath();
        else if (a == "OUT")
            a = (Work().path / "out.v").string();
    }
    double cpuMs = 0;
    for (auto _ : state)
        if (!Run(args, cpuMs)) {
            // SkipWithError does not leave a range-based loop by itself, hence the break. The run
            // is then marked as failed, and Collector ignores it.
            state.SkipWithError(("cannot run " + args[0]).c_str());
            break;
        }
    // The total is divided by the iteration count: 900 ms over 3 runs is reported as 300.
    state.counters["child_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

// Keeps every real time so the ratios can be printed after the table.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Run is the reporter's nested type here, which hides the function of the same name above.
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // The bare name, without suffixes such as the iteration count that the table shows, so
            // it equals the string given at registration and used by the ratio lines.
            const std::string& name = run.run_name.function_name;
            times[name] = run.GetAdjustedRealTime();
            // A tool's work happens in a child process: its own CPU time is in the counter.
            const auto child = run.counters.find("child_cpu_ms");
            // The counter is in milliseconds, and so is the adjusted CPU time because every
            // benchmark is registered with that unit; the two can be divided by each other.
            cpu[name] = child != run.counters.end() ? double(child->second) : run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpu;
};

} // namespace

int main(int argc, char** argv)
{
    // The tighter side decides: 1920 / 6000 = 0.32 and 1080 / 4000 = 0.27, so the scale is 0.27
    // and the width 6000 * 0.27 = 1620.
    const std::string fit = "1620x1080"; // 6000 x 4000 fitted into 1920 x 1080
    benchmark::RegisterBenchmark("lumo/first_paint", FirstPaint, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("lumo/new_picture", NewPicture, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("lumo/repaint", Repaint, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("lumo/first_paint_linear", FirstPaint, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("lumo/repaint_linear", Repaint, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("lumo/turn_90", Turn90)->Unit(benchmark::kMillisecond)->UseRealTime();
    // The read_only entries load the picture without resizing it, and their times are what the
    // "minus its read" ratios subtract.
    const std::vector<std::pair<const char*, std::vector<std::string>>> tools = {
        {"magick/read_only", {"convert", "IN", "null:"}},
        {"magick/resize", {"convert", "IN", "-resize", fit, "null:"}},
        {"magick/resize_triangle", {"convert", "IN", "-filter", "Triangle", "-resize", fit, "null:"}},
        {"vips/read_only", {"vips", "avg", "IN"}},
        {"vips/thumbnail", {"vipsthumbnail", "IN", "--size", fit, "-o", "OUT"}},
    };
    for (const auto& [name, args] : tools)
        benchmark::RegisterBenchmark(name, Tool, args)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);

    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    for (const bool useCpu : {false, true}) {
        auto& t = useCpu ? collector.cpu : collector.times;
        auto ratio = [&](const char* label, const std::string& peer, const std::string& ours,
                         const char* minus = nullptr) {
            // A benchmark that failed or was filtered out on the command line has no entry, and
            // its line is dropped. Without this test operator[] would insert a zero and the
            // division would use it.
            if (!t.count(peer) || !t.count(ours))
                return;
            // With a peer at 300 ms, its read at 100 and ours at 10, the line shows 20.0x; without
            // minus it would show 30.0x.
            double theirs = t[peer];
            if (minus && t.count(minus))
                theirs -= t[minus];
            std::printf("  %-60s %8.1fx\n", label, theirs / t[ours]);
        };
        std::printf("\nratios of %s (peer / ours, above 1 means we are faster):\n",
                    useCpu ? "CPU time (all threads)" : "wall-clock time");
        ratio("ImageMagick -resize vs first paint", "magick/resize", "lumo/first_paint");
        ratio("ImageMagick -resize minus its read vs first paint", "magick/resize", "lumo/first_paint",
              "magick/read_only");
        ratio("ImageMagick -resize vs new picture (turn + first paint)", "magick/resize", "lumo/new_picture");
        ratio("ImageMagick -filter Triangle -resize vs first paint (Linear)", "magick/resize_triangle",
              "lumo/first_paint_linear");
        ratio("vipsthumbnail vs first paint", "vips/thumbnail", "lumo/first_paint");
        ratio("vipsthumbnail minus its read vs first paint", "vips/thumbnail", "lumo/first_paint",
              "vips/read_only");
        ratio("vipsthumbnail vs first paint (Linear)", "vips/thumbnail", "lumo/first_paint_linear");
        // Both sides are our own here: above 1 means the repaint is cheaper than the first paint.
        ratio("first paint vs repaint", "lumo/first_paint", "lumo/repaint");
        ratio("first paint (Linear) vs repaint (Linear)", "lumo/first_paint_linear", "lumo/repaint_linear");
    }
    return 0;
}
