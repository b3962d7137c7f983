// The default 640 x 480 specimen sheet of fontsheet against hb-view drawing the same sample lines
// (one run of hb-view per line, each into a PNG file): a Latin and a Japanese font (seven sizes),
// the colour emoji font (seven sizes of its own characters) and a variable CJK font (its three
// instances at 24 points). Prints the time of each and the ratio. The variable CJK font is a test
// fixture: build the fontsheet_fixtures target first.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

// Compares one in-process plug-in call that draws a whole sheet with seven hb-view processes that
// draw one line each. main fills a temporary folder with a copy of the plug-in and a single face
// cut from the font collection, sets the globals and then registers the benchmarks that read them.
// Reporter collects the times as they are printed, and main pairs them by font name for the
// closing ratios.
extern char** environ;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNotoCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const int kSizes[] = {12, 18, 24, 36, 48, 60, 72}; // the default waterfall, in points
const char* const kEnglish = "The quick colorful Susie jumps over the lazy Windows. 12345677890";
const char* const kJapanese = "Susieでグラフィックスの世界が広がります。1234567890";
const char* const kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// The emoji font draws none of the sample's letters: the sheet shows its own characters, these.
const char* const kEmojiOwn =
    "‼⁉™ℹ↔↕↖↗ ↘↙↩↪⌚⌛⌨⏏ ⏩⏪⏫⏬⏭⏮⏯⏰ ⏱⏲⏳⏸⏹⏺Ⓜ▪ "
    "▫▶◀◻◼◽◾☀";
const std::string kCjkVariable = std::string(LUMO_BIN_DIR) + "/../tests/fontsheet_fonts/cjkvariable.ttf";

// The lines hb-view draws for one sheet: pixel size and axis values of each.
struct Line {
    int px;
    const char* variations;
};
std::vector<Line> Waterfall()
{
    std::vector<Line> lines;
    for (int points : kSizes)
        lines.push_back({(points * 96 + 36) / 72, ""});
    return lines;
}

std::string g_folder;
std::string g_notoFace;
GetPictureWFn g_picture = nullptr;

// The casts to uint8_t come first because a plain char may be signed, and a byte such as 0xFF
// would otherwise spread ones over the higher bits. The caller makes sure that four bytes exist at
// this position.
uint32_t Be32(const std::vector<char>& d, size_t at)
{
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
           uint32_t(uint8_t(d[at + 2])) << 8 | uint8_t(d[at + 3]);
}

void PutBe32(std::vector<char>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// The first face of the collection as a font file of its own (the sheet draws single fonts).
bool ExtractFirstFace(const std::string& collection, const std::string& out)
{
    // Builds the new file in memory: the face's header and table records first, then each table's
    // bytes, with the offsets in the records changed to fit.
    std::ifstream in(collection, std::ios::binary);
    const std::vector<char> d((std::istreambuf_iterator<char>(in)), {});
    if (d.size() < 16)
        return false;
    // A collection's header holds the offset of its first face at byte 12, hence the 16 bytes
    // required above.
    const size_t face = Be32(d, 12);
    const size_t tables = static_cast<size_t>(uint8_t(d[face + 4]) << 8 | uint8_t(d[face + 5]));
    // 12 bytes of header and 16 for each table record: 20 tables take 332 bytes, so the first
    // table then starts at 332.
    std::vector<char> font(d.begin() + face, d.begin() + face + 12 + 16 * tables);
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = face + 12 + 16 * i;
        // Table offsets in a collection count from the start of the whole file, not from the face,
        // so they index d directly.
        const size_t offset = Be32(d, record + 8), length = Be32(d, record + 12);
        if (offset + length > d.size())
            return false;
        // Must come before the insert, while the font's size is still the position where this
        // table will begin. Tag, checksum and length stay as copied, since the table's bytes do
        // not change.
        PutBe32(font, 12 + 16 * i + 8, static_cast<uint32_t>(font.size()));
        font.insert(font.end(), d.begin() + offset, d.begin() + offset + length);
        // Pads to a multiple of four, as the font format wants: 333 becomes 336, and 336 stays.
        font.resize((font.size() + 3) & ~size_t(3), 0);
    }
    std::ofstream(out, std::ios::binary).write(font.data(), static_cast<std::streamsize>(font.size()));
    return true;
}

void Sheet(benchmark::State& state, const std::string& font)
{
    const std::u16string path = lumo::WidePath(font);
    for (auto _ : state) {
        HLOCAL info = nullptr, bits = nullptr;
        // The plug-in hands over two blocks on each call; both are freed within the loop so that
        // memory does not pile up over the rounds.
        if (g_picture(path.c_str(), 0, InputFile, &info, &bits, nullptr, 0) != ResultOk) {
            state.SkipWithError("GetPictureW failed");
            return;
        }
        LocalFree(info);
        LocalFree(bits);
    }
}

void HbView(benchmark::State& state, const std::string& font, const char* text,
            const std::vector<Line>& lines)
{
    const std::string png = g_folder + "/line.png";
    for (auto _ : state) {
        for (const Line& line : lines) {
            const std::string size = "--font-size=" + std::to_string(line.px);
            const std::string fontFile = "--font-file=" + font;
            const std::string output = "--output-file=" + png;
            const std::string sample = std::string("--text=") + text;
            const std::string variations = std::string("--variations=") + line.variations;
            const char* argv[] = {"hb-view",      fontFile.c_str(),   size.c_str(), output.c_str(),
                                  sample.c_str(), variations.c_str(), nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "hb-view", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
                state.SkipWithError("hb-view not found (libharfbuzz-bin)");
                return;
            }
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("hb-view failed");
                return;
            }
        }
    }
}

// Keeps the mean time of every benchmark so that the ratios can be printed at the end.
class Reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class still prints the usual table; the times are kept in addition, in each
        // benchmark's own unit, here milliseconds per iteration.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/fontsheet-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    g_folder = folder;
    // A private copy of the plug-in without a settings file beside it: the default sheet.
    const std::string module = g_folder + "/fontsheet.sph";
    std::filesystem::copy_file(std::string(LUMO_BIN_DIR) + "/fontsheet.sph", module);
    void* handle = dlopen(module.c_str(), RTLD_NOW);
    g_picture = handle ? reinterpret_cast<GetPictureWFn>(dlsym(handle, "GetPictureW")) : nullptr;
    g_notoFace = g_folder + "/NotoSansCJKjp.otf";
    if (!g_picture || !ExtractFirstFace(kNotoCollection, g_notoFace)) {
        std::fprintf(stderr, "fontsheet_bench: cannot load the plug-in or the Noto CJK font\n");
        return 1;
    }
    benchmark::RegisterBenchmark("sheet/DejaVuSans", Sheet, std::string(kDejaVu))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("hbview/DejaVuSans", HbView, std::string(kDejaVu), kEnglish, Waterfall())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sheet/NotoSansCJKjp", Sheet, g_notoFace)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("hbview/NotoSansCJKjp", HbView, g_notoFace, kJapanese, Waterfall())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sheet/NotoColorEmoji", Sheet, std::string(kEmoji))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("hbview/NotoColorEmoji", HbView, std::string(kEmoji), kEmojiOwn, Waterfall())
        ->Unit(benchmark::kMillisecond);
    if (std::filesystem::exists(kCjkVariable)) {
        benchmark::RegisterBenchmark("sheet/CjkVariable", Sheet, kCjkVariable)->Unit(benchmark::kMillisecond);
        const std::vector<Line> instances = {{32, "wght=400"}, {32, "wght=550"}, {32, "wght=700"}};
        benchmark::RegisterBenchmark("hbview/CjkVariable", HbView, kCjkVariable, kJapanese, instances)
            ->Unit(benchmark::kMillisecond);
    } else {
        std::fprintf(stderr, "fontsheet_bench: %s is missing (build fontsheet_fixtures)\n",
                     kCjkVariable.c_str());
    }
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* font : {"DejaVuSans", "NotoSansCJKjp", "NotoColorEmoji", "CjkVariable"}) {
        const auto sheet = reporter.times.find(std::string("sheet/") + font);
        const auto hb = reporter.times.find(std::string("hbview/") + font);
        if (sheet != reporter.times.end() && hb != reporter.times.end())
            std::printf("%s: whole sheet %.1f ms, hb-view its sample lines %.1f ms, sheet / hb-view = %.2f\n",
                        font, sheet->second, hb->second, sheet->second / hb->second);
    }
    dlclose(handle);
    std::filesystem::remove_all(g_folder);
    return 0;
}
