// Time the archive plug-ins as the viewer uses them: list an archive, then take every member,
// into a folder (what a user's tool does) and into memory (what the viewer does).
//   archive_bench --woff2=FILE --woff=FILE --ttc=FILE [Google Benchmark flags]
#include <dlfcn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

namespace fs = std::filesystem;

namespace {

// Times plug-ins loaded from shared modules, with one pair of benchmarks for each input file named
// on the command line. main picks out its own flags and registers the pair, and the library later
// calls Extract, which loads the plug-in and repeats ListAndExtract. The folder variant writes
// files and deletes them again, while the memory variant gets a handle per member and frees it.
struct Plugin {
    void* module = nullptr;
    GetArchiveInfoWFn list = nullptr;
    GetFileWFn get = nullptr;
};

// Callers need no check of the module, since a failed load ends the program with status 2.
// RTLD_NOW binds the symbols here rather than during a timed call. RTLD_LOCAL keeps plug-ins that
// export the same function names apart.
Plugin Load(const std::string& name)
{
    Plugin p;
    const std::string path = std::string(LUMO_BIN_DIR) + "/" + name + ".sph";
    p.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p.module) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        std::exit(2);
    }
    p.list = reinterpret_cast<GetArchiveInfoWFn>(dlsym(p.module, "GetArchiveInfoW"));
    p.get = reinterpret_cast<GetFileWFn>(dlsym(p.module, "GetFileW"));
    return p;
}

// Lists the archive and extracts every member; the members' names when writing to a folder.
std::vector<std::u16string> ListAndExtract(const Plugin& plugin, const std::u16string& archive,
                                           const std::u16string* folder, benchmark::State& state)
{
    HLOCAL list = nullptr;
    if (plugin.list(archive.c_str(), 0, InputFile, &list) != ResultOk) {
        state.SkipWithError("listing failed");
        return {};
    }
    std::vector<std::u16string> names;
    const auto* records = static_cast<const ArchiveEntryInfoW*>(LocalLock(list));
    // The array carries no count: it ends at the record whose method starts with zero.
    for (size_t i = 0; records[i].method[0]; ++i) {
        const auto position = static_cast<intptr_t>(records[i].position);
        int rc;
        if (folder) {
            // One parameter serves both ways: with OutputFolder it is the folder's path, with
            // OutputMemory the address of a handle to fill.
            rc = plugin.get(archive.c_str(), position, const_cast<char16_t*>(folder->c_str()),
                            InputFile | OutputFolder, nullptr, 0);
            // Copied, because the records are freed before the caller uses the names.
            names.emplace_back(records[i].fileName);
        } else {
            HLOCAL member = nullptr;
            rc = plugin.get(archive.c_str(), position, &member, InputFile | OutputMemory, nullptr, 0);
            benchmark::DoNotOptimize(member);
            LocalFree(member);
        }
        if (rc != ResultOk)
            state.SkipWithError("extraction failed");
    }
    LocalUnlock(list);
    LocalFree(list);
    return names;
}

// Loading and path conversion stay outside the timed loop. Deleting the extracted files is inside
// it and counts towards the folder figure; in memory mode no names come back, so nothing is
// deleted.
void Extract(benchmark::State& state, const std::string& pluginName, const fs::path& archive, bool toFolder)
{
    const Plugin plugin = Load(pluginName);
    const std::u16string name = lumo::WidePath(archive.string());
    const fs::path out = fs::temp_directory_path() / ("lumo-archive-bench-" + std::to_string(getpid()));
    fs::create_directories(out);
    const std::u16string folder = lumo::WidePath(out.string());
    for (auto _ : state) {
        for (const std::u16string& member : ListAndExtract(plugin, name, toFolder ? &folder : nullptr, state))
            fs::remove(out / lumo::NativePath(member));
    }
    fs::remove_all(out);
    // Throughput counts the archive's own size, not the extracted size: 10 rounds over a 2 MB file
    // make 20 MB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(archive)));
}

} // namespace

int main(int argc, char** argv)
{
    struct Input {
        const char* flag;
        const char* plugin;
        const char* label;
        std::string file;
    };
    Input inputs[] = {{"--woff2=", "fontunbox2", "woff2", {}},
                      {"--woff=", "fontunbox1", "woff", {}},
                      {"--ttc=", "fontsplit", "ttc", {}}};
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        bool taken = false;
        for (Input& in : inputs)
            if (std::strncmp(argv[i], in.flag, std::strlen(in.flag)) == 0) {
                // The '=' is part of the flag, so "--woff2=a" does not match "--woff=". If a flag
                // is repeated, the last one wins.
                in.file = argv[i] + std::strlen(in.flag);
                taken = true;
            }
        if (!taken)
            rest.push_back(argv[i]);
    }
    for (const Input& in : inputs) {
        if (in.file.empty())
            continue;
        // The lambdas run only in RunSpecifiedBenchmarks, when these locals are gone, so they
        // capture copies.
        const std::string plugin = in.plugin;
        const fs::path file = in.file;
        benchmark::RegisterBenchmark((std::string(in.label) + "/folder").c_str(),
                                     [=](benchmark::State& s) { Extract(s, plugin, file, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string(in.label) + "/memory").c_str(),
                                     [=](benchmark::State& s) { Extract(s, plugin, file, false); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // argv[0] matches no flag and so stays first, where Initialize expects the program name.
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
